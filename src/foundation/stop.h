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

// Throws ProgramEnd when a stop was requested; cheap enough for every record. The program
// then dies of the signal once the terminal is restored (128 plus its number for the shell),
// so that a loop in a script stops at Ctrl-C as it does for any other program.
inline void check_stop() {
    if (const int signal = g_stop_signal.load(std::memory_order_relaxed); signal != 0)
        [[unlikely]] {
        throw ProgramEnd{signal_exit_base + signal, signal};
    }
}

}  // namespace vorn
