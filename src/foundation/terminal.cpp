#include "foundation/terminal.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "foundation/clock.h"
#include "foundation/key_decoder.h"
#include "foundation/signals.h"
#include "foundation/stop.h"
#include "foundation/terminal_caps.h"
#include "foundation/terminal_charset.h"
#include "foundation/terminal_frame.h"
#include "foundation/terminal_tones.h"

namespace vorn {

namespace {

using Clock = std::chrono::steady_clock;

// Whether the program may write to the terminal: always but when it is ending in the
// background (killed after Ctrl-Z), where a write could stop it again instead.
bool may_show() {
    return g_stop_signal.load() == 0 || terminal_in_foreground();
}

// A lone ESC is told from the start of a key's sequence by this much silence after it: the
// bytes of one key arrive together, a person's next key does not come this soon.
constexpr auto escape_wait = std::chrono::milliseconds(40);

}  // namespace

struct TerminalDevice::Impl {
    Impl(int input, int output) : in_fd(input), out_fd(output), tones(output) {}

    int in_fd = 0, out_fd = 1;
    struct termios raw_modes {};
    KeyDecoder decoder;
    Clock::time_point last_byte{};
    FrameEncoder frame;
    TonePlayer tones;

    // What the terminal shows now.
    Screen shown;
    bool drawn = false;         // nothing of ours is on the terminal yet
    bool full_redraw = true;    // the next present draws everything
    bool notice_shown = false;  // the terminal shows the notice that it is too small
    int term_rows = 0, term_cols = 0;
    int used_rows = 0;      // rows of the terminal that hold something of the program's
    std::string size_back;  // asks the terminal for the size it had, when it was asked to grow
    std::string out;

    void set_restore_bytes() {
        publish_restore_bytes(restore_bytes(drawn, used_rows, term_rows) + size_back);
    }
    void ask_to_grow();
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

void TerminalDevice::Impl::take_events() {
    drain_wake_pipe();
    if (take_resumed() && g_stop_signal.load() == 0 && terminal_in_foreground()) {
        // Back from Ctrl-Z: the shell had the terminal; our mode and screen come back. Killed
        // while stopped, or continued in the background, the program leaves the terminal to
        // the shell (in the background a change of modes would stop it again).
        tcsetattr(in_fd, TCSADRAIN, &raw_modes);
        full_redraw = true;
    }
    if (take_resized()) full_redraw = true;
    if (full_redraw) terminal_size(out_fd, term_rows, term_cols);
}

void TerminalDevice::Impl::wait_until_large_enough() {
    while (!large_enough() && g_stop_signal.load() == 0) {
        if (!notice_shown) {
            const std::string lines[] = {
                "This terminal is " + std::to_string(term_cols) + " columns by " +
                    std::to_string(term_rows) + " rows; VORN-SDF needs " +
                    std::to_string(Screen::cols) + " by " + std::to_string(Screen::rows) + ".",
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
        struct pollfd p[2] = {{in_fd, POLLIN, 0}, {wake_fd(), POLLIN, 0}};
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
            decoder.clear();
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

// Many terminals open at 80x24. Once, at the start, a smaller one is asked with the xterm
// window request to grow to the program's size, never shrinking a side; at the end it is asked
// for its earlier size again. A terminal that ignores the request (tmux does) keeps its size,
// and the notice that it is too small stays until the user makes it larger.
void TerminalDevice::Impl::ask_to_grow() {
    if (term_rows <= 0 || term_cols <= 0) return;  // a size nobody can tell
    if (term_rows >= Screen::rows && term_cols >= Screen::cols) return;
    const int rows = std::max(term_rows, Screen::rows), cols = std::max(term_cols, Screen::cols);
    out = "\x1b[8;" + std::to_string(rows) + ";" + std::to_string(cols) + "t";
    flush();
    size_back = "\x1b[8;" + std::to_string(term_rows) + ";" + std::to_string(term_cols) + "t";
    set_restore_bytes();
}

void TerminalDevice::Impl::draw(const Screen& screen) {
    out.clear();
    frame.encode(out, screen, full_redraw || !drawn ? nullptr : &shown);
    flush();
    shown = screen;
    drawn = true;
    full_redraw = false;
    used_rows = last_text_row(screen);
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

std::unique_ptr<TerminalDevice> TerminalDevice::open() {
    return open(STDIN_FILENO, STDOUT_FILENO);
}

std::unique_ptr<TerminalDevice> TerminalDevice::open(int in_fd, int out_fd) {
    std::unique_ptr<TerminalDevice> device(new TerminalDevice(in_fd, out_fd));
    Impl& d = *device->impl_;
    d.frame.set_monochrome(terminal_is_monochrome());
    const TerminalCharset charset = terminal_charset();
    d.frame.set_glyphs(charset.glyph);
    if (!charset.utf8) d.decoder.set_single_byte(charset.key_of_upper);

    std::fflush(stdout);  // whatever a batch run printed comes first
    if (!save_terminal_modes(in_fd, out_fd, d.raw_modes)) return device;  // no modes to change
    d.set_restore_bytes();

    // Keys one at a time, unseen, never waited for in read(2); Ctrl-C, Ctrl-\ and Ctrl-Z keep
    // their signals. Output processing stays as it was.
    d.raw_modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    d.raw_modes.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
    d.raw_modes.c_cc[VMIN] = 0;
    d.raw_modes.c_cc[VTIME] = 0;

    hold_terminal();
    tcsetattr(in_fd, TCSADRAIN, &d.raw_modes);
    terminal_size(out_fd, d.term_rows, d.term_cols);
    d.ask_to_grow();
    return device;
}

TerminalDevice::TerminalDevice(int in_fd, int out_fd)
    : impl_(std::make_unique<Impl>(in_fd, out_fd)) {}

TerminalDevice::~TerminalDevice() {
    restore();
}

void TerminalDevice::restore() {
    // The last tones asked for still sound, unless the user wants out at once.
    if (terminal_held() && may_show()) impl_->tones.finish();
    release_terminal();
}

void TerminalDevice::present(const Screen& screen) {
    Impl& d = *impl_;
    if (!terminal_held() || !may_show()) return;
    d.take_events();
    d.wait_until_large_enough();
    if (!d.large_enough()) return;  // ending: a stop was asked for meanwhile
    d.draw(screen);
    d.tones.sound_due();
}

KeyCode TerminalDevice::poll_key() {
    Impl& d = *impl_;
    if (terminal_held()) {
        d.take_events();
        if (d.full_redraw && d.drawn) {
            // A resize or a return from Ctrl-Z: the screen as it was, on the new terminal.
            d.wait_until_large_enough();
            if (d.large_enough()) d.draw(Screen(d.shown));
        }
    }
    d.tones.sound_due();
    d.read_input();
    return d.decoder.next();
}

void TerminalDevice::wait_for_key(double seconds) {
    Impl& d = *impl_;
    if (d.decoder.has_key() || g_stop_signal.load() != 0) return;
    int timeout_ms = -1;
    if (seconds >= 0)
        timeout_ms = static_cast<int>(std::min(seconds, seconds_per_day) * 1000.0 + 0.999);
    if (d.decoder.pending()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              d.last_byte + escape_wait - Clock::now())
                              .count() +
                          1;
        const int esc_ms = left < 0 ? 0 : static_cast<int>(left);
        timeout_ms = timeout_ms < 0 ? esc_ms : std::min(timeout_ms, esc_ms);
    }
    // A tone waiting for its time wakes the wait, so that it sounds when it should.
    if (const int tone_ms = d.tones.ms_to_next(); tone_ms >= 0) {
        timeout_ms = timeout_ms < 0 ? tone_ms : std::min(timeout_ms, tone_ms);
    }
    struct pollfd p[2] = {{d.in_fd, POLLIN, 0}, {wake_fd(), POLLIN, 0}};
    const int ready = poll(p, wake_fd() >= 0 ? 2 : 1, timeout_ms);
    d.tones.sound_due();
    if (ready > 0 && (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p[0].revents & POLLIN)) {
        // The terminal is gone: the program ends as on a hang-up.
        int expected = 0;
        g_stop_signal.compare_exchange_strong(expected, SIGHUP);
    }
    // A signal (EINTR or the wake pipe) returns at once, so the console looks at it.
}

bool TerminalDevice::key_in_progress() const {
    return impl_->decoder.pending();
}

double TerminalDevice::seconds_since_midnight() {
    return local_seconds_since_midnight();
}

void TerminalDevice::tone(int hz, int ticks) {
    impl_->tones.play(hz, ticks);
}

void TerminalDevice::beep() {
    impl_->tones.play(0, 0);
}

}  // namespace vorn
