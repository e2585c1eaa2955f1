#pragma once
// Threads that run out of work look for more before they sleep, for as long as a Looking lives:
// with a long look nearly every hand-over meets a thread that is awake.

#include <chrono>

#include "foundation/idle_spin.h"

namespace vorn::testing {

struct Looking {
    explicit Looking(std::chrono::nanoseconds spin = std::chrono::milliseconds(5)) {
        set_idle_spin(spin);
    }
    ~Looking() { set_idle_spin(std::chrono::nanoseconds(0)); }
    Looking(const Looking&) = delete;
    Looking& operator=(const Looking&) = delete;
};

}  // namespace vorn::testing
