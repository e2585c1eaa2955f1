#include "foundation/terminal.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "foundation/cp437.h"
#include "foundation/key_decoder.h"
#include "foundation/stop.h"

namespace vorn {

namespace {

using Clock = std::chrono::steady_clock;

// A lone ESC is told from the start of a key's sequence by this much silence after it: the
// bytes of one key arrive together, a person's next key does not come this soon.
constexpr auto escape_wait = std::chrono::milliseconds(40);
// Tones closer together than this are one burst and ring the terminal's bell once.
constexpr auto bell_burst_gap = std::chrono::milliseconds(300);
constexpr double ticks_per_second = 18.2;

// ---- What the signal handlers share with the device. Only plain data and atomics: the
// handlers use nothing but write(2), tcsetattr, sigaction and raise.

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

// Handlers that were there before the device, put back when it closes.
constexpr std::array<int, 4> stop_signals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::array<int, 5> crash_signals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction g_old_stop[stop_signals.size()];
struct sigaction g_old_crash[crash_signals.size()];
struct sigaction g_old_winch, g_old_tstp, g_old_cont;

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

void wake() {
    if (g_wake_pipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(g_wake_pipe[1], &byte, 1);
    }
}

// Async-signal-safe: modes, colours and cursor back as they were.
void restore_from_handler() {
    if (!g_active.load()) return;
    const RestoreBytes& r = g_restore[g_restore_index.load(std::memory_order_acquire)];
    write_all(g_out_fd, r.bytes, r.length);
    while (tcsetattr(g_in_fd, TCSADRAIN, &g_saved_modes) != 0 && errno == EINTR) {
    }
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

// ---- Colours: the console's DOS numbers onto the terminal's ANSI palette.
constexpr std::array<int, 8> ansi_of_dos = {0, 4, 2, 6, 1, 5, 3, 7};

void append_color(std::string& out, int fg, int bg, bool monochrome) {
    out += "\x1b[";
    if (monochrome) {
        // No colours to show: bright text is bold, a lit background is reverse video, so a
        // highlighted field still stands out.
        out += "0";
        if (fg >= 8) out += ";1";
        if (bg != 0) out += ";7";
    } else {
        out += std::to_string(fg < 8 ? 30 + ansi_of_dos[fg] : 90 + ansi_of_dos[fg - 8]);
        out += ';';
        out += std::to_string(bg < 8 ? 40 + ansi_of_dos[bg] : 100 + ansi_of_dos[bg - 8]);
    }
    out += 'm';
}

void append_move(std::string& out, int row, int col) {
    out += "\x1b[";
    out += std::to_string(row);
    out += ';';
    out += std::to_string(col);
    out += 'H';
}

// A cell that shows no character. Its colour does not count: the editor clears the screen in
// its own background, and the shell's prompt after the end should go right below the last
// text rather than scroll the last screen's first row away.
bool blank(const Cell& cell) {
    return cell.ch == ' ' || cell.ch == 0 || cell.ch == 255;
}

// ---- The terminal's description: its number of colours.

// The "max_colors" number of a compiled terminfo entry: -1 when it names none, nothing when
// the bytes are no entry at all.
std::optional<int> terminfo_colors(const std::string& bytes) {
    auto u16 = [&](std::size_t at) {
        return static_cast<int>(static_cast<unsigned char>(bytes[at]) |
                                (static_cast<unsigned char>(bytes[at + 1]) << 8));
    };
    if (bytes.size() < 12) return std::nullopt;
    const int magic = u16(0);
    const bool wide = magic == 01036;  // the extended-number format: numbers of 32 bits
    if (magic != 0432 && !wide) return std::nullopt;
    const std::size_t names = u16(2), booleans = u16(4), numbers = u16(6);
    if (names > 0x7fff || booleans > 0x7fff || numbers > 0x7fff) return std::nullopt;
    constexpr std::size_t max_colors = 13;
    if (numbers <= max_colors) return -1;
    std::size_t at = 12 + names + booleans;
    if (at % 2 != 0) ++at;
    const std::size_t size = wide ? 4 : 2;
    at += max_colors * size;
    if (at + size > bytes.size()) return std::nullopt;
    if (!wide) {
        const int value = u16(at);
        return value >= 0x8000 ? -1 : value;  // -1 absent, -2 cancelled
    }
    const std::uint32_t value =
        static_cast<std::uint32_t>(u16(at)) | (static_cast<std::uint32_t>(u16(at + 2)) << 16);
    return value >= 0x80000000u ? -1 : static_cast<int>(std::min<std::uint32_t>(value, 1 << 24));
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string bytes;
    bytes.resize(65536);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// The compiled entry of a terminal name from the usual places; empty when none is found.
std::string find_terminfo(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return {};
    std::vector<std::string> dirs;
    if (const char* own = std::getenv("TERMINFO"); own && *own) dirs.emplace_back(own);
    if (const char* home = std::getenv("HOME"); home && *home) {
        dirs.push_back(std::string(home) + "/.terminfo");
    }
    const std::vector<std::string> usual = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo",
                                            "/usr/lib/terminfo", "/usr/local/share/terminfo"};
    if (const char* list = std::getenv("TERMINFO_DIRS"); list && *list) {
        std::string all = list;
        std::size_t start = 0;
        while (start <= all.size()) {
            const std::size_t end = std::min(all.find(':', start), all.size());
            const std::string dir = all.substr(start, end - start);
            if (dir.empty()) {
                dirs.insert(dirs.end(), usual.begin(), usual.end());
            } else {
                dirs.push_back(dir);
            }
            start = end + 1;
        }
    } else {
        dirs.insert(dirs.end(), usual.begin(), usual.end());
    }
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(name[0]));
    for (const std::string& dir : dirs) {
        for (const std::string& sub : {std::string(1, name[0]), std::string(hex)}) {
            std::string bytes = read_file(dir + "/" + sub + "/" + name);
            if (!bytes.empty()) return bytes;
        }
    }
    return {};
}

bool term_is_monochrome() {
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) return true;
    // A terminal with no readable description here is taken for a colour one, as most
    // terminals are; only a description that says fewer than 8 colours makes it monochrome.
    const std::optional<int> colors = terminfo_colors(find_terminfo(term));
    return colors && *colors < 8;
}

// The size of the terminal; 0 for a side that cannot be told.
void terminal_size(int fd, int& rows, int& cols) {
    struct winsize size {};
    if (ioctl(fd, TIOCGWINSZ, &size) == 0) {
        rows = size.ws_row;
        cols = size.ws_col;
    } else {
        rows = cols = 0;
    }
}

}  // namespace

struct TerminalDevice::Impl {
    int in_fd = 0, out_fd = 1;
    struct termios raw_modes {};
    KeyDecoder decoder;
    Clock::time_point last_byte{};
    bool monochrome = false;
    bool console_tones = false;  // a Linux virtual console that plays tones itself
    Clock::time_point last_tone_end{};
    bool rang_for_tones = false;

    // What the terminal shows now.
    Screen shown;
    bool drawn = false;         // nothing of ours is on the terminal yet
    bool full_redraw = true;    // the next present draws everything
    bool notice_shown = false;  // the terminal shows the notice that it is too small
    int term_rows = 0, term_cols = 0;
    int used_rows = 0;  // rows of the terminal that hold something of the program's
    std::string utf8_of[256];
    std::string out;

    void set_restore_bytes();
    void drain_wake_pipe();
    void take_events();
    bool large_enough() const {
        return (term_rows == 0 || term_rows >= Screen::rows) &&
               (term_cols == 0 || term_cols >= Screen::cols);
    }
    void wait_until_large_enough();
    void draw(const Screen& screen);
    void flush();
    void read_input();
};

void TerminalDevice::Impl::set_restore_bytes() {
    std::string bytes = "\x1b[0m\x1b[?25h";
    if (drawn) {
        // Column 1 below the last row the program used; a full terminal moves up a line.
        const int below = used_rows + 1;
        if (term_rows != 0 && below > term_rows) {
            append_move(bytes, term_rows, 1);
            bytes += "\r\n";
        } else {
            append_move(bytes, below, 1);
        }
    }
    const int next = 1 - g_restore_index.load(std::memory_order_relaxed);
    std::memcpy(g_restore[next].bytes, bytes.data(), bytes.size());
    g_restore[next].length = bytes.size();
    g_restore_index.store(next, std::memory_order_release);
}

void TerminalDevice::Impl::drain_wake_pipe() {
    char buffer[64];
    while (::read(g_wake_pipe[0], buffer, sizeof buffer) > 0) {
    }
}

void TerminalDevice::Impl::take_events() {
    drain_wake_pipe();
    if (g_resumed.exchange(false)) {
        // Back from Ctrl-Z: the shell had the terminal; our mode and screen come back.
        tcsetattr(in_fd, TCSADRAIN, &raw_modes);
        full_redraw = true;
    }
    if (g_resized.exchange(false)) full_redraw = true;
    if (full_redraw) terminal_size(out_fd, term_rows, term_cols);
}

void TerminalDevice::Impl::wait_until_large_enough() {
    while (!large_enough() && g_stop_signal.load() == 0) {
        if (!notice_shown) {
            const std::string lines[] = {
                "This terminal is " + std::to_string(term_cols) + " columns by " +
                    std::to_string(term_rows) + " rows; VORN-SDF needs 80 by 25.",
                "Make the window larger to go on (Ctrl-C ends the program)."};
            out = "\x1b[0m\x1b[H\x1b[2J\x1b[?25h";
            used_rows = 0;
            for (const std::string& line : lines) {
                out += line + "\r\n";
                used_rows +=
                    term_cols > 0 ? (static_cast<int>(line.size()) + term_cols - 1) / term_cols : 1;
            }
            flush();
            notice_shown = true;
            drawn = true;
            set_restore_bytes();
        }
        struct pollfd p[2] = {{in_fd, POLLIN, 0}, {g_wake_pipe[0], POLLIN, 0}};
        const int ready = poll(p, 2, -1);
        if (ready > 0 && (p[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
            int expected = 0;
            g_stop_signal.compare_exchange_strong(expected, SIGHUP);
            return;
        }
        if (ready > 0 && (p[0].revents & POLLIN)) {
            // Keys typed at the notice would act on a screen nobody sees: they are dropped.
            char buffer[256];
            while (::read(in_fd, buffer, sizeof buffer) > 0) {
            }
            decoder = KeyDecoder{};
        }
        const int old_rows = term_rows, old_cols = term_cols;
        take_events();
        terminal_size(out_fd, term_rows, term_cols);
        if (term_rows != old_rows || term_cols != old_cols) notice_shown = false;
    }
    if (notice_shown && large_enough()) {
        notice_shown = false;
        full_redraw = true;
    }
}

void TerminalDevice::Impl::draw(const Screen& screen) {
    out.clear();
    const bool all = full_redraw || !drawn;
    bool moved = false;
    if (all) {
        out += "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
        moved = true;
    }
    int pen_fg = -1, pen_bg = -1;
    int at_row = 0, at_col = 0;  // where the terminal's cursor stands, 0 when unknown
    for (int r = 1; r <= Screen::rows; ++r) {
        for (int c = 1; c <= Screen::cols; ++c) {
            const Cell& cell = screen.cell(r, c);
            if (!all && cell == shown.cell(r, c)) continue;
            if (!moved) {
                out += "\x1b[?25l";  // no cursor flying over the screen while it is drawn
                moved = true;
            }
            if (at_row != r || at_col != c) append_move(out, r, c);
            if (cell.fg != pen_fg || cell.bg != pen_bg) {
                append_color(out, cell.fg, cell.bg, monochrome);
                pen_fg = cell.fg;
                pen_bg = cell.bg;
            }
            out += utf8_of[cell.ch];
            at_row = r;
            at_col = c + 1;
            if (at_col > Screen::cols) at_row = at_col = 0;  // the terminal may wrap or not
        }
    }
    const bool cursor_moved = screen.cursor_row() != shown.cursor_row() ||
                              screen.cursor_col() != shown.cursor_col() || !drawn;
    if (moved || cursor_moved) append_move(out, screen.cursor_row(), screen.cursor_col());
    if (moved || cursor_moved || screen.cursor_visible() != shown.cursor_visible()) {
        if (screen.cursor_visible()) {
            out += "\x1b[?25h";
        } else if (!moved) {
            out += "\x1b[?25l";
        }
    }
    flush();
    shown = screen;
    drawn = true;
    full_redraw = false;
    int last = 0;
    for (int r = 1; r <= Screen::rows; ++r) {
        for (int c = 1; c <= Screen::cols; ++c) {
            if (!blank(screen.cell(r, c))) last = r;
        }
    }
    used_rows = last;
    set_restore_bytes();
}

void TerminalDevice::Impl::flush() {
    write_all(out_fd, out.data(), out.size());
    out.clear();
}

void TerminalDevice::Impl::read_input() {
    unsigned char buffer[4096];
    while (true) {
        const ssize_t n = ::read(in_fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) decoder.feed(buffer[i]);
        last_byte = Clock::now();
    }
    if (decoder.pending() && Clock::now() - last_byte >= escape_wait) decoder.timeout();
}

bool terminal_available() {
    return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
}

bool terminal_is_monochrome() {
    return term_is_monochrome();
}

// A request to end interrupts a read that waits (an input that is a pipe, a slow device), so
// that the program ends at once instead of when the next byte comes.
constexpr int stop_flags = 0;

void install_stop_handlers() {
    for (const int signal : stop_signals) install(signal, on_stop_signal, nullptr, stop_flags);
}

std::unique_ptr<TerminalDevice> TerminalDevice::open() {
    return open(STDIN_FILENO, STDOUT_FILENO);
}

std::unique_ptr<TerminalDevice> TerminalDevice::open(int in_fd, int out_fd) {
    std::unique_ptr<TerminalDevice> device(new TerminalDevice());
    Impl& d = *device->impl_;
    d.in_fd = in_fd;
    d.out_fd = out_fd;
    for (int b = 0; b < 256; ++b) {
        d.utf8_of[b] = cp437_to_utf8(std::string(1, static_cast<char>(b)));
    }
    d.monochrome = term_is_monochrome();
    int kb_type = 0;
    d.console_tones = ioctl(out_fd, KDGKBTYPE, &kb_type) == 0;

    std::fflush(stdout);  // whatever a batch run printed comes first
    if (tcgetattr(in_fd, &g_saved_modes) != 0) return device;  // no modes to change
    g_in_fd = in_fd;
    g_out_fd = out_fd;
    if (g_wake_pipe[0] < 0 && pipe2(g_wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        g_wake_pipe[0] = g_wake_pipe[1] = -1;
    }
    d.set_restore_bytes();
    g_stop_presses.store(0);

    // Keys one at a time, unseen, never waited for in read(2); Ctrl-C, Ctrl-\ and Ctrl-Z keep
    // their signals. Output processing stays as it was.
    d.raw_modes = g_saved_modes;
    d.raw_modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    d.raw_modes.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
    d.raw_modes.c_cc[VMIN] = 0;
    d.raw_modes.c_cc[VTIME] = 0;

    for (std::size_t i = 0; i < stop_signals.size(); ++i) {
        install(stop_signals[i], on_stop_signal, &g_old_stop[i], stop_flags);
    }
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
    tcsetattr(in_fd, TCSADRAIN, &d.raw_modes);
    terminal_size(out_fd, d.term_rows, d.term_cols);
    return device;
}

TerminalDevice::TerminalDevice() : impl_(std::make_unique<Impl>()) {}

TerminalDevice::~TerminalDevice() {
    restore();
}

void TerminalDevice::restore() {
    if (!g_active.load()) return;
    restore_from_handler();
    g_active.store(false);
    // From here on a signal acts as it did before the device.
    for (std::size_t i = 0; i < stop_signals.size(); ++i) {
        sigaction(stop_signals[i], &g_old_stop[i], nullptr);
    }
    for (std::size_t i = 0; i < crash_signals.size(); ++i) {
        sigaction(crash_signals[i], &g_old_crash[i], nullptr);
    }
    sigaction(SIGWINCH, &g_old_winch, nullptr);
    sigaction(SIGTSTP, &g_old_tstp, nullptr);
    sigaction(SIGCONT, &g_old_cont, nullptr);
}

void TerminalDevice::present(const Screen& screen) {
    Impl& d = *impl_;
    if (!g_active.load()) return;
    d.take_events();
    d.wait_until_large_enough();
    if (!d.large_enough()) return;  // ending: a stop was asked for meanwhile
    d.draw(screen);
}

KeyCode TerminalDevice::poll_key() {
    Impl& d = *impl_;
    if (g_active.load()) {
        d.take_events();
        if (d.full_redraw && d.drawn) {
            // A resize or a return from Ctrl-Z: the screen as it was, on the new terminal.
            d.wait_until_large_enough();
            if (d.large_enough()) d.draw(Screen(d.shown));
        }
    }
    d.read_input();
    return d.decoder.next();
}

void TerminalDevice::wait_for_key(double seconds) {
    Impl& d = *impl_;
    if (d.decoder.has_key() || g_stop_signal.load() != 0) return;
    int timeout_ms = -1;
    if (seconds >= 0) timeout_ms = static_cast<int>(std::min(seconds, 86400.0) * 1000.0 + 0.999);
    if (d.decoder.pending()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              d.last_byte + escape_wait - Clock::now())
                              .count() +
                          1;
        const int esc_ms = left < 0 ? 0 : static_cast<int>(left);
        timeout_ms = timeout_ms < 0 ? esc_ms : std::min(timeout_ms, esc_ms);
    }
    struct pollfd p[2] = {{d.in_fd, POLLIN, 0}, {g_wake_pipe[0], POLLIN, 0}};
    const int ready = poll(p, g_wake_pipe[0] >= 0 ? 2 : 1, timeout_ms);
    if (ready > 0 && (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p[0].revents & POLLIN)) {
        // The terminal is gone: the program ends as on a hang-up.
        int expected = 0;
        g_stop_signal.compare_exchange_strong(expected, SIGHUP);
    }
    // A signal (EINTR or the wake pipe) returns at once, so the console looks at it.
}

double TerminalDevice::seconds_since_midnight() {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm local {};
    localtime_r(&now.tv_sec, &local);
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
           static_cast<double>(now.tv_nsec) / 1e9;
}

void TerminalDevice::tone(int hz, int ticks) {
    Impl& d = *impl_;
    if (ticks <= 0) return;
    const double seconds = ticks / ticks_per_second;
    const auto length =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    const auto start = Clock::now();
    bool played = false;
    if (d.console_tones && hz >= 20 && hz <= 32767) {
        // The console's speaker: the pitch as a divisor of the timer clock, the length in ms.
        const unsigned ms = static_cast<unsigned>(seconds * 1000.0 + 0.5);
        const unsigned long arg = (std::min(ms, 0xffffu) << 16) | (1193180u / hz);
        played = ioctl(d.out_fd, KDMKTONE, arg) == 0;
    }
    if (!played) {
        // No speaker of our own: the bell, once for a burst of tones.
        if (!d.rang_for_tones || start - d.last_tone_end > bell_burst_gap) {
            write_all(d.out_fd, "\a", 1);
            d.rang_for_tones = true;
        }
    }
    // The tone holds the program for its own length, as the speaker did, and no longer; a
    // signal cuts it short.
    const auto end = start + length;
    while (g_stop_signal.load() == 0) {
        const auto left = end - Clock::now();
        if (left <= Clock::duration::zero()) break;
        struct timespec t {};
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        t.tv_sec = ns / 1000000000;
        t.tv_nsec = ns % 1000000000;
        nanosleep(&t, nullptr);
    }
    d.last_tone_end = Clock::now();
}

void TerminalDevice::beep() {
    write_all(impl_->out_fd, "\a", 1);
}

bool TerminalDevice::monochrome() const {
    return impl_->monochrome;
}

}  // namespace vorn
