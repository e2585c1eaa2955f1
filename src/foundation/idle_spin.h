#pragma once
// A thread that runs out of work (a worker, a writer, or the program's thread waiting for one of
// them) looks for it a short while before it sleeps: work handed over meanwhile is taken at
// once, and the thread that hands it over wakes nobody, which would cost it a system call and
// both of them a switch of threads. Only while processors are idle: on a busy machine the
// looking takes processor time that the program's own threads would use.

#include <atomic>
#include <chrono>
#include <mutex>

namespace vorn {

// How long a thread that runs out of work looks on before it sleeps (zero: not at all), as
// judged at the start of a pass by how busy the machine is. Crews and writers take it when they
// start.
std::chrono::nanoseconds idle_spin();
void set_idle_spin(std::chrono::nanoseconds spin);

// A moment's wait in a loop that looks at memory another thread writes: on the processors
// that have one, an instruction that says so (and spares the other thread of the core).
inline void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield" ::: "memory");
#endif
}

// Looks for up to `spin` for `ready()` to hold under `lock` (unlocked on entry), without
// waiting on the lock: `hint()`, read without it, says when looking is worth it. Returns with
// `lock` held, either way; true when `ready()` holds.
template <class Hint, class Ready>
bool spin_until(std::unique_lock<std::mutex>& lock, std::chrono::nanoseconds spin, Hint hint,
                Ready ready) {
    if (spin.count() > 0) {
        const auto until = std::chrono::steady_clock::now() + spin;
        for (;;) {
            for (int i = 0; i < 32; ++i) {
                if (hint() && lock.try_lock()) {
                    if (ready()) return true;
                    lock.unlock();
                }
                spin_pause();
            }
            if (std::chrono::steady_clock::now() >= until) break;
        }
    }
    lock.lock();
    return ready();
}

}  // namespace vorn
