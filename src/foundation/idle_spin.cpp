/*
 * Keeps one spin time for the whole program, shared between threads without a lock.
 */
#include "foundation/idle_spin.h"

#include <cstdint>

namespace vorn {

namespace {
std::atomic<std::int64_t> spin_ns{0};
}

std::chrono::nanoseconds idle_spin() {
    return std::chrono::nanoseconds(spin_ns.load(std::memory_order_relaxed));
}

void set_idle_spin(std::chrono::nanoseconds spin) {
    // Relaxed order suffices: the number stands alone and publishes no other data.
    spin_ns.store(spin.count(), std::memory_order_relaxed);
}

}  // namespace vorn
