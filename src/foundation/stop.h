#pragma once
// A request to end the program that arrives from outside (a signal): noted at once, acted on
// at the next safe place, so that what was appended stays and main restores the terminal.

#include <atomic>

#include "foundation/failure.h"

namespace vorn {

extern std::atomic<int> g_stop_signal;  // 0, or the signal that asked the program to end

// Throws ProgramEnd when a stop was requested; cheap enough for every record.
inline void check_stop() {
    if (g_stop_signal.load(std::memory_order_relaxed) != 0) [[unlikely]] {
        throw ProgramEnd{128 + g_stop_signal.load()};
    }
}

}  // namespace vorn
