#include "foundation/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "foundation/stop.h"

namespace vorn {

namespace {

// ---- What the handlers share with the terminal device.

std::atomic<bool> g_active{false};  // the terminal is in the program's mode
int g_in_fd = 0, g_out_fd = 1;
struct termios g_saved_modes {};
int g_wake_pipe[2] = {-1, -1};  // a signal writes a byte here so that a wait wakes up
std::atomic<bool> g_resized{false};
std::atomic<bool> g_resumed{false};

// The bytes that put the terminal back (colours, cursor shown and placed below what the
// program drew), rebuilt after every screen; two halves so that a handler never reads one
// being written.
struct RestoreBytes {
    char bytes[64];
    std::size_t length;
};
RestoreBytes g_restore[2];
std::atomic<int> g_restore_index{0};

// Every signal whose default would end the program ends it as a stop request does: the files
// are closed and the terminal restored first. The crash signals restore the terminal and then
// take their course. SIGPIPE and SIGXFSZ are ignored, so that a write into a pipe nobody
// reads, or past the size a file may have, fails and becomes the program's own failure.
constexpr int fixed_stop_signals[] = {
    SIGINT,    SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
    SIGXCPU,   SIGVTALRM, SIGPROF, SIGSYS,  SIGTRAP, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
constexpr std::array<int, 5> crash_signals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int ignored_signals[] = {SIGPIPE, SIGXFSZ};

// The stop signals: the fixed ones, then every real-time signal (all end a program by
// default). Calls f with each.
template <class F>
void each_stop_signal(F&& f) {
    for (const int signal : fixed_stop_signals) f(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) f(signal);
}

struct sigaction g_old_stop[NSIG];
struct sigaction g_old_crash[crash_signals.size()];
struct sigaction g_old_winch, g_old_tstp, g_old_cont;

// Whether the program's process group has the terminal. After Ctrl-Z and `bg`, or a kill sent
// to a stopped job, the shell has it: touching the terminal then would stop the program
// again (SIGTTOU) instead of letting it end. Safe in a handler.
bool in_foreground() {
    const pid_t group = tcgetpgrp(g_in_fd);
    return group < 0 || group == getpgrp();
}

void wake() {
    if (g_wake_pipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(g_wake_pipe[1], &byte, 1);
    }
}

// Async-signal-safe: modes, colours and cursor back as they were. In the background the
// shell has the terminal in its own modes, so nothing is touched; in the foreground SIGTTOU
// is held back meanwhile, so that a change of the foreground at that moment cannot stop the
// program on its way out.
void restore_from_handler() {
    if (!g_active.load() || !in_foreground()) return;
    sigset_t ttou, old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &old);
    const RestoreBytes& r = g_restore[g_restore_index.load(std::memory_order_acquire)];
    write_all(g_out_fd, r.bytes, r.length);
    while (tcsetattr(g_in_fd, TCSADRAIN, &g_saved_modes) != 0 && errno == EINTR) {
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

// Ctrl-C or Ctrl-\ pressed this many times while the first request has not yet been acted
// on: the program is stuck somewhere and the user wants out now.
constexpr int presses_to_force_the_end = 3;
std::atomic<int> g_stop_presses{0};

void on_stop_signal(int signal) {
    const int saved_errno = errno;
    int expected = 0;
    g_stop_signal.compare_exchange_strong(expected, signal);
    // Only the keys count: a hang-up or SIGTERM that comes twice must not cut short the
    // closing of the files.
    if ((signal == SIGINT || signal == SIGQUIT) &&
        g_stop_presses.fetch_add(1) + 1 >= presses_to_force_the_end) {
        restore_from_handler();
        g_active.store(false);
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigaction(signal, &dfl, nullptr);
        raise(signal);
    }
    wake();
    errno = saved_errno;
}

void on_crash_signal(int signal) {
    restore_from_handler();
    g_active.store(false);
    // The handler that was there before (the default, or a sanitizer's) takes it from here.
    for (std::size_t i = 0; i < crash_signals.size(); ++i) {
        if (crash_signals[i] == signal) sigaction(signal, &g_old_crash[i], nullptr);
    }
    raise(signal);
}

void on_winch(int) {
    const int saved_errno = errno;
    g_resized.store(true);
    wake();
    errno = saved_errno;
}

void on_tstp(int) {
    const int saved_errno = errno;
    // Ctrl-Z: the shell gets its terminal back while the program sleeps.
    restore_from_handler();
    struct sigaction dfl {
    }, mine{};
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGTSTP, &dfl, &mine);
    sigset_t tstp, old;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &tstp, &old);
    raise(SIGTSTP);  // stops here until continued
    sigprocmask(SIG_SETMASK, &old, nullptr);
    sigaction(SIGTSTP, &mine, nullptr);
    g_resumed.store(true);
    wake();
    errno = saved_errno;
}

void on_cont(int) {
    const int saved_errno = errno;
    g_resumed.store(true);
    wake();
    errno = saved_errno;
}

void install(int signal, void (*handler)(int), struct sigaction* old, int flags = SA_RESTART) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, old);
}

// A request to end interrupts a read that waits (an input that is a pipe, a slow device), so
// that the program ends at once instead of when the next byte comes.
constexpr int stop_flags = 0;

}  // namespace

void write_all(int fd, const char* bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            struct pollfd p {
                fd, POLLOUT, 0
            };
            if (poll(&p, 1, 1000) <= 0) return;
            continue;
        }
        if (n <= 0) return;  // the terminal is gone: nothing more to show
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
}

void install_stop_handlers() {
    each_stop_signal([](int signal) { install(signal, on_stop_signal, nullptr, stop_flags); });
    for (const int signal : ignored_signals) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(signal, &ignore, nullptr);
    }
}

bool terminal_in_foreground() {
    return in_foreground();
}

bool save_terminal_modes(int in_fd, int out_fd, struct termios& saved) {
    if (tcgetattr(in_fd, &g_saved_modes) != 0) return false;  // no modes to change
    saved = g_saved_modes;
    g_in_fd = in_fd;
    g_out_fd = out_fd;
    if (g_wake_pipe[0] < 0 && pipe2(g_wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        g_wake_pipe[0] = g_wake_pipe[1] = -1;
    }
    g_stop_presses.store(0);
    return true;
}

void hold_terminal() {
    each_stop_signal(
        [](int signal) { install(signal, on_stop_signal, &g_old_stop[signal], stop_flags); });
    // A stack that has overflowed still leaves the crash handler room to run.
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        static char crash_stack[1 << 16];
        stack_t own{};
        own.ss_sp = crash_stack;
        own.ss_size = sizeof crash_stack;
        sigaltstack(&own, nullptr);
    }
    for (std::size_t i = 0; i < crash_signals.size(); ++i) {
        install(crash_signals[i], on_crash_signal, &g_old_crash[i], SA_ONSTACK);
    }
    install(SIGWINCH, on_winch, &g_old_winch);
    install(SIGTSTP, on_tstp, &g_old_tstp);
    install(SIGCONT, on_cont, &g_old_cont);
    g_active.store(true);
}

bool terminal_held() {
    return g_active.load();
}

void release_terminal() {
    if (!g_active.load()) return;
    restore_from_handler();
    g_active.store(false);
    // From here on a signal acts as it did before the device.
    each_stop_signal([](int signal) { sigaction(signal, &g_old_stop[signal], nullptr); });
    for (std::size_t i = 0; i < crash_signals.size(); ++i) {
        sigaction(crash_signals[i], &g_old_crash[i], nullptr);
    }
    sigaction(SIGWINCH, &g_old_winch, nullptr);
    sigaction(SIGTSTP, &g_old_tstp, nullptr);
    sigaction(SIGCONT, &g_old_cont, nullptr);
}

void publish_restore_bytes(std::string_view bytes) {
    const int next = 1 - g_restore_index.load(std::memory_order_relaxed);
    std::memcpy(g_restore[next].bytes, bytes.data(), bytes.size());
    g_restore[next].length = bytes.size();
    g_restore_index.store(next, std::memory_order_release);
}

int wake_fd() {
    return g_wake_pipe[0];
}

void drain_wake_pipe() {
    char buffer[64];
    while (::read(g_wake_pipe[0], buffer, sizeof buffer) > 0) {
    }
}

bool take_resized() {
    return g_resized.exchange(false);
}

bool take_resumed() {
    return g_resumed.exchange(false);
}

}  // namespace vorn
