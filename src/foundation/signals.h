#pragma once
// The program's signal handlers. A request to end (SIGINT, SIGTERM, SIGHUP and every other
// signal that would end the program) is noted
// in g_stop_signal (stop.h) for the whole run, batch runs too. While the terminal is held in
// the program's mode the handlers also give it back as it was on a crash, on Ctrl-Z and on a
// forced end, and wake a wait for a key. Only plain data and atomics are shared with them:
// they use nothing but write(2), tcsetattr, sigaction and raise.

#include <termios.h>

#include <cstddef>
#include <string_view>

namespace vorn {

// Installs the handlers that ask the program to stop (g_stop_signal) for every signal whose
// default would end it (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU, the
// real-time signals and the rest; not the crash signals), for the whole run: a batch run too
// then ends at its next record with its files closed. SIGPIPE and SIGXFSZ are ignored, so
// that such a write fails as the program's own failure. The terminal device installs the
// stop handlers as well while it is open.
void install_stop_handlers();
// Whether the program's process group has the terminal (true when there is no terminal).
bool terminal_in_foreground();

// Writes the bytes, waiting a little for a terminal slow to take them; gives up when the
// terminal is gone. Safe in a handler.
void write_all(int fd, const char* bytes, std::size_t length);

// ---- The terminal held in the program's mode.

// Saves the modes of the terminal on `in_fd` for the handlers to restore, into `saved` too;
// false when it has none (not a terminal). Readies the pipe that wakes a wait.
bool save_terminal_modes(int in_fd, int out_fd, struct termios& saved);
// Installs the handlers that restore the terminal (and those that ask the program to stop),
// keeping the handlers that were there before.
void hold_terminal();
// Whether the terminal is held.
bool terminal_held();
// Restores the terminal (the bytes last published, then the saved modes) and puts back the
// handlers that were there before; does nothing when the terminal is not held.
void release_terminal();
// The bytes that put the terminal back (at most 64), rebuilt after every screen.
void publish_restore_bytes(std::string_view bytes);

// The end of the pipe a handler writes to so that a wait wakes up; -1 when there is none.
int wake_fd();
void drain_wake_pipe();
// Whether the terminal was resized, or the program continued after Ctrl-Z, since last asked.
bool take_resized();
bool take_resumed();

}  // namespace vorn
