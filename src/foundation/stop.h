#pragma once
// A request to end the program that arrives from outside (a signal): noted at once, acted on
// at the next safe place, so that what was appended stays and main restores the terminal.

#include <atomic>
#include <csignal>

#include "foundation/failure.h"

namespace vorn {

extern std::atomic<int> g_stop_signal;  // 0, or the signal that asked the program to end
// The exit status of a program ended by a signal is this plus the signal's number.
inline constexpr int signal_exit_base = 128;

// Throws ProgramEnd when a stop was requested; cheap enough for every record.
// Ctrl-C (SIGINT) is the user's own way out and ends with status 0; a signal sent by another
// program (SIGTERM, SIGHUP) ends with 128 plus its number.
inline void check_stop() {
    if (const int signal = g_stop_signal.load(std::memory_order_relaxed); signal != 0)
        [[unlikely]] {
        throw ProgramEnd{signal == SIGINT ? 0 : signal_exit_base + signal};
    }
}

}  // namespace vorn
