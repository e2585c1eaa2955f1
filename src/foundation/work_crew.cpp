#include "foundation/work_crew.h"

#include <malloc.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>

namespace vorn {

CrewSettings g_crew_settings;

namespace {

// The workers VORN_WORKERS asks for (0 to 64: 0 runs every pass on the program's thread
// alone), or -1 when it asks for none of them.
int workers_asked() {
    const char* asked = std::getenv("VORN_WORKERS");
    if (asked == nullptr || *asked == '\0') return -1;
    char* end = nullptr;
    const long n = std::strtol(asked, &end, 10);
    return *end == '\0' && n >= 0 && n <= 64 ? static_cast<int>(n) : -1;
}

// The threads that run or wait for a processor on the whole machine now, this one
// included; 0 when the system does not say.
int runnable_now() {
    std::FILE* const file = std::fopen("/proc/loadavg", "re");
    if (file == nullptr) return 0;
    double averages[3];
    int running = 0, threads = 0;
    const int read = std::fscanf(file, "%lf %lf %lf %d/%d", &averages[0], &averages[1],
                                 &averages[2], &running, &threads);
    std::fclose(file);
    return read == 5 ? running : 0;
}

// How long a thread looks for work before it sleeps, on a machine with idle processors: about
// the time a worker or a writer takes for a block, so that the next one usually finds it awake.
constexpr std::chrono::nanoseconds idle_spin_bound = std::chrono::microseconds(50);

}  // namespace

unsigned crew_workers() {
    if (g_crew_settings.workers >= 0) return static_cast<unsigned>(g_crew_settings.workers);
    static const int asked = workers_asked();
    if (asked >= 0) return static_cast<unsigned>(asked);
    cpu_set_t set;
    CPU_ZERO(&set);
    const int processors = ::sched_getaffinity(0, sizeof set, &set) == 0
                               ? CPU_COUNT(&set)
                               : static_cast<int>(std::thread::hardware_concurrency());
    // The processors left idle by the other programs: on a machine that is busy, threads that
    // wait for a processor hold up every block handed to them, and the pass is faster alone.
    // The program's own thread reads and the writer's writes; the rest may rebuild.
    const int idle = processors - std::max(runnable_now(), 1);
    const int workers = std::clamp(std::min(idle, processors - 1) - 1, 0, 4);
    // Threads that look for work before they sleep take processors that nobody else wants
    // only while some are left over beside the workers and two writers.
    set_idle_spin(idle - workers - 2 > 0 ? idle_spin_bound : std::chrono::nanoseconds(0));
    return static_cast<unsigned>(workers);
}

std::unique_ptr<WorkCrew> WorkCrew::start(unsigned workers) {
    // The blocks' buffers come straight from the system and go back to it: kept by the
    // allocator among the threads' own heaps, freed buffers would stay in the program's memory.
    static std::once_flag buffers_apart;
    std::call_once(buffers_apart, [] { ::mallopt(M_MMAP_THRESHOLD, 64 << 10); });
    std::unique_ptr<WorkCrew> crew(new WorkCrew());
    crew->spin_ = idle_spin();
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    try {
        for (unsigned i = 0; i < workers; ++i)
            crew->threads_.emplace_back([c = crew.get()] { c->work(); });
    } catch (const std::system_error&) {
        // Fewer threads than asked still work; none means one thread does it all.
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (crew->threads_.empty()) return nullptr;
    return crew;
}

WorkCrew::~WorkCrew() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        waiting_.clear();
        queued_ = 0;
    }
    work_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void WorkCrew::hand(Task& task) {
    {
        std::lock_guard lock(mutex_);
        task.done = false;
        waiting_.push_back(&task);
        queued_.store(waiting_.size(), std::memory_order_relaxed);
        // A worker that looks for work takes the task without being woken.
        if (spinning_ && waiting_.size() == 1) return;
    }
    work_.notify_one();
}

void WorkCrew::wait(Task& task) {
    std::unique_lock lock(mutex_);
    // A task that no worker has begun is run here rather than waited for: on a machine that
    // has grown busy, the workers may wait long for a processor.
    const auto waits = std::find(waiting_.begin(), waiting_.end(), &task);
    if (waits != waiting_.end()) {
        waiting_.erase(waits);
        queued_.store(waiting_.size(), std::memory_order_relaxed);
        lock.unlock();
        task.run();
        task.done = true;
        return;
    }
    // Looked for a while before sleeping, so that the worker that ends it wakes nobody.
    if (!task.done && spin_.count() > 0) {
        const std::uint64_t seen = finished_.load(std::memory_order_relaxed);
        lock.unlock();
        spin_until(
            lock, spin_, [&] { return finished_.load(std::memory_order_relaxed) != seen; },
            [&] { return task.done; });
    }
    done_.wait(lock, [&] { return task.done; });
    if (task.no_memory) {
        task.no_memory = false;
        throw std::bad_alloc();
    }
}

void WorkCrew::work() {
    std::unique_lock lock(mutex_);
    const auto ready = [&] { return quit_ || !waiting_.empty(); };
    for (;;) {
        // One of the workers that find nothing to do looks for work a while before it sleeps:
        // the tasks come one at a time, and each finds it awake when they come fast.
        if (!ready() && !spinning_ && spin_.count() > 0) {
            spinning_ = true;
            lock.unlock();
            spin_until(
                lock, spin_, [&] { return queued_.load(std::memory_order_relaxed) != 0 || quit_; },
                ready);
            spinning_ = false;
        }
        work_.wait(lock, ready);
        if (quit_) return;
        Task* const task = waiting_.front();
        waiting_.pop_front();
        queued_.store(waiting_.size(), std::memory_order_relaxed);
        lock.unlock();
        bool no_memory = false;
        try {
            task->run();
        } catch (const std::bad_alloc&) {
            no_memory = true;
        }
        lock.lock();
        task->no_memory = no_memory;
        task->done = true;
        finished_.fetch_add(1, std::memory_order_relaxed);
        done_.notify_all();
    }
}

}  // namespace vorn
