/*
 * Runs a program on a pseudo-terminal and keeps, through libvterm, the screen a user would see.
 * Typed bytes go into the master side; pump() reads what comes back, stores the raw bytes and
 * feeds them to the emulator, whose callbacks update the session's cursor, title and bell state.
 * Output reaches the screen only through pump(), so the waiting methods call it in a loop while
 * they test a condition or look for the program's end. Rows and columns count from 1 here and from
 * 0 in libvterm.
 */
#include "support/pty_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "foundation/cp437.h"

extern char** environ;

namespace vorn::e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so a change of the system time neither shortens nor stretches a
// wait.
Clock::time_point deadline_after(double seconds) {
    return Clock::now() +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Clamped at 0 because poll() takes a negative timeout as "wait for ever". Part milliseconds are
// cut off, so a deadline 0.9 ms away already counts as reached.
int ms_left(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

std::string utf8_of(char32_t c) {
    std::string out;
    append_utf8(out, c);
    return out;
}

// The palette index of a colour, -1 for the terminal's default and -2 for a direct RGB colour. The
// default is tested first, since a default colour also carries a concrete value that would
// otherwise be reported.
int color_index(const VTermColor& color) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&color) || VTERM_COLOR_IS_DEFAULT_BG(&color)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&color)) return color.indexed.idx;
    return -2;  // a true colour: none of the console's
}

}  // namespace

// The sequences an xterm-style terminal sends, with the cursor keys in their normal (not
// application) mode. The parameter 5 marks Ctrl: Left is ESC [ D, Ctrl+Left is ESC [ 1 ; 5 D.
std::string key_bytes(Key key) {
    switch (key) {
        case Key::Up:
            return "\x1b[A";
        case Key::Down:
            return "\x1b[B";
        case Key::Right:
            return "\x1b[C";
        case Key::Left:
            return "\x1b[D";
        case Key::Home:
            return "\x1b[H";
        case Key::End:
            return "\x1b[F";
        case Key::Insert:
            return "\x1b[2~";
        case Key::Delete:
            return "\x1b[3~";
        case Key::PageUp:
            return "\x1b[5~";
        case Key::PageDown:
            return "\x1b[6~";
        case Key::CtrlLeft:
            return "\x1b[1;5D";
        case Key::CtrlRight:
            return "\x1b[1;5C";
        case Key::CtrlHome:
            return "\x1b[1;5H";
        case Key::CtrlEnd:
            return "\x1b[1;5F";
        case Key::CtrlPageUp:
            return "\x1b[5;5~";
        case Key::CtrlPageDown:
            return "\x1b[6;5~";
        case Key::F1:
            return "\x1bOP";
        case Key::F2:
            return "\x1bOQ";
        case Key::F3:
            return "\x1bOR";
        case Key::F4:
            return "\x1bOS";
        case Key::F5:
            return "\x1b[15~";
        case Key::F6:
            return "\x1b[17~";
        case Key::F7:
            return "\x1b[18~";
        case Key::F8:
            return "\x1b[19~";
        case Key::F9:
            return "\x1b[20~";
        case Key::F10:
            return "\x1b[21~";
        case Key::F11:
            return "\x1b[23~";
        case Key::F12:
            return "\x1b[24~";
        case Key::Enter:
            return "\r";
        case Key::Esc:
            return "\x1b";
        case Key::Backspace:
            return "\x7f";
        case Key::Tab:
            return "\t";
        case Key::ShiftTab:
            return "\x1b[Z";
    }
    return {};
}

// Swaps bit 0 with bit 2 and keeps the bright bit: 1 becomes 4, and 9 becomes 4 | 8 = 12. Values
// outside 0 to 15 come back unchanged, markers such as -1 included.
int dos_to_ansi(int dos) {
    if (dos < 0 || dos > 15) return dos;
    static constexpr int low[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return low[dos & 7] | (dos & 8);
}

int ansi_to_dos(int ansi) {
    return dos_to_ansi(ansi);  // the swap of blue with red and cyan with brown is its own inverse
}

// libvterm's callbacks, kept out of the header.
struct PtyCallbacks {
    // Position and visibility arrive together; the position is shifted from libvterm's 0-based
    // count to the 1-based one used by cell() and describe().
    static int movecursor(VTermPos pos, VTermPos, int visible, void* user) {
        auto* s = static_cast<PtySession*>(user);
        s->cursor_row_ = pos.row + 1;
        s->cursor_col_ = pos.col + 1;
        s->cursor_visible_ = visible != 0;
        return 1;
    }
    // Keeps the properties the tests ask about. altscreen_ follows the current state, while
    // altscreen_ever_ stays set once the alternate screen has been used, so a test can still tell
    // after the program has left it.
    static int settermprop(VTermProp prop, VTermValue* value, void* user) {
        auto* s = static_cast<PtySession*>(user);
        switch (prop) {
            case VTERM_PROP_CURSORVISIBLE:
                s->cursor_visible_ = value->boolean != 0;
                break;
            case VTERM_PROP_ALTSCREEN:
                s->altscreen_ = value->boolean != 0;
                s->altscreen_ever_ = s->altscreen_ever_ || s->altscreen_;
                break;
            case VTERM_PROP_TITLE:
                s->title_ = value->string ? value->string : "";
                break;
            default:
                break;
        }
        return 1;
    }
    static int bell(void* user) {
        ++static_cast<PtySession*>(user)->bells_;
        return 1;
    }
    // Answers the terminal gives to the program's queries go back to it, as a terminal's do.
    static void output(const char* bytes, size_t length, void* user) {
        // A write may take just part of the answer, so the loop goes on with the rest; an
        // interrupted write is tried again.
        auto* s = static_cast<PtySession*>(user);
        while (length > 0 && s->master_ >= 0) {
            const ssize_t n = ::write(s->master_, bytes, length);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            bytes += n;
            length -= static_cast<size_t>(n);
        }
    }
};

namespace {
// The entries are matched by position, so their order must be that of libvterm's struct. libvterm
// keeps the pointer it is given, not a copy, which is why the table has static lifetime.
const VTermScreenCallbacks screen_callbacks = {
    nullptr,                     // damage
    nullptr,                     // moverect
    &PtyCallbacks::movecursor,   //
    &PtyCallbacks::settermprop,  //
    &PtyCallbacks::bell,         //
    nullptr,                     // resize
    nullptr,                     // sb_pushline
    nullptr,                     // sb_popline
};
}  // namespace

PtySession::PtySession(PtyOptions options) : rows_(options.rows), cols_(options.cols) {
    vt_ = vterm_new(rows_, cols_);
    // Set for a Latin-1 session too: pump() recodes its bytes, so the emulator is handed UTF-8 in
    // both cases.
    vterm_set_utf8(vt_, 1);
    latin1_ = !options.utf8;
    vterm_output_set_callback(vt_, &PtyCallbacks::output, this);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_set_callbacks(screen_, &screen_callbacks, this);
    // Without this the emulator has no second buffer, and a program's switch to the alternate
    // screen would go unseen by settermprop().
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);

    // Everything the child needs is made before the fork.
    std::vector<std::string> argv_text{options.program};
    argv_text.insert(argv_text.end(), options.args.begin(), options.args.end());
    std::vector<std::string> env_text;
    // Picks out the inherited variables that are set anew below. Leaving them out keeps the old
    // value from standing ahead of the new one, where a lookup by name would find it first.
    auto overridden = [&](std::string_view entry) {
        const std::string_view name = entry.substr(0, entry.find('='));
        if (name == "TERM" || name == "COLUMNS" || name == "LINES") return true;
        if (name == "LC_ALL" || name == "LC_CTYPE" || name == "LANG") return true;
        for (const auto& [key, value] : options.env) {
            if (name == key) return true;
        }
        return false;
    };
    for (char** e = environ; *e != nullptr; ++e) {
        if (!overridden(*e)) env_text.emplace_back(*e);
    }
    env_text.push_back("TERM=" + options.term);
    // All three are set because LC_ALL outranks LC_CTYPE, which outranks LANG; an inherited one
    // must not decide the character set.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
        env_text.push_back(name + ("=" + options.locale));
    for (const auto& [key, value] : options.env) env_text.push_back(key + "=" + value);
    // These arrays point into the strings of argv_text and env_text, so neither vector may change
    // from here until the exec. The null at the end of each is what execve() stops at.
    std::vector<char*> argv, envp;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string dir = options.working_dir;

    // The size is given when the terminal is opened, so the program's first query already finds it
    // and no resize signal is needed.
    struct winsize size {};
    size.ws_row = static_cast<unsigned short>(rows_);
    size.ws_col = static_cast<unsigned short>(cols_);
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
        ADD_FAILURE() << "openpty: " << std::strerror(errno);
        return;
    }
    // The modes before the program has touched them, the yardstick for terminal_restored(). They
    // must be read before the fork, or the child could have changed them already.
    tcgetattr(slave_, &start_modes_);
    // The program must not inherit the master side: while it held a copy, closing ours would not
    // hang up the terminal.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    // Typing never blocks the test: a program that does not read gets its output pumped.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

    // With no program the session is a bare terminal, and pid_ is not set by a fork.
    if (options.program.empty()) return;
    pid_ = fork();
    if (pid_ < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return;
    }
    if (pid_ == 0) {
        // The child: only calls that are safe between fork and exec.
        if (login_tty(slave_) != 0) _exit(126);
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
        // Ignored signals stay ignored across an exec, so one ignored by the test runner would
        // never reach the program. Each is put back to its default action here.
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGWINCH}) {
            sigaction(sig, &dfl, nullptr);
        }
        // The signal mask is inherited across the exec as well; a signal blocked by the runner
        // would stay pending in the program.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(argv[0], argv.data(), envp.data());
        // Reached only when execve() fails. 127 tells that apart from 126, a failure to set up the
        // terminal or the folder. _exit() leaves out the exit handlers and stream buffers copied
        // from the parent.
        _exit(127);
    }
    // The parent keeps its copy of the slave side open (without making it a controlling
    // terminal): output written just before the program ends stays readable.
}

// A program still running is killed and then waited for, so no zombie outlives the test. The wait
// can block because SIGKILL cannot be caught or ignored.
PtySession::~PtySession() {
    if (pid_ > 0 && !finished_) {
        kill(pid_, SIGKILL);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
    // The output callback tests master_ before it writes, so from here on it cannot use the closed
    // descriptor.
    master_ = -1;
    if (vt_ != nullptr) vterm_free(vt_);
}

// Returns once the terminal has taken every byte, which does not mean the program has read them.
// When its input queue is full, pumping lets a program that is itself stuck on writing go on and
// read.
void PtySession::type(std::string_view bytes) {
    while (!bytes.empty() && master_ >= 0) {
        const ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pump(10);  // the program is not reading: keep its output flowing meanwhile
            continue;
        }
        if (n <= 0) {
            ADD_FAILURE() << "typing into the terminal failed: " << std::strerror(errno);
            return;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

// Esc is also the first byte of the other keys' sequences, so a key sent right behind it could be
// read as one with it. The pause is a loop because pump() returns as soon as it has taken the
// output at hand, long before 200 ms may be over.
void PtySession::press(Key key) {
    type(key_bytes(key));
    if (key == Key::Esc) {
        // Longer than the program's wait for the rest of a sequence; the output read meanwhile.
        const auto until = deadline_after(0.2);
        while (ms_left(until) > 0) pump(ms_left(until));
    }
}

void PtySession::press(Key key, int times) {
    for (int i = 0; i < times; ++i) press(key);
}

// Esc and the letter go out as one string, without the pause of press(Key::Esc), so the program
// can read them as a single Alt key.
void PtySession::alt(char letter) {
    type(std::string{'\x1b', letter});
}

// Keeps the low five bits, as a terminal does: 'c' (0x63) and 'C' (0x43) both give 3.
void PtySession::ctrl(char letter) {
    const char c = static_cast<char>(letter & 0x1f);
    type(std::string_view(&c, 1));
}

// Waits up to timeout_ms for the first output, then takes whatever is there without waiting again.
// With 0 it just collects what has arrived; a negative value would wait without limit.
void PtySession::pump(int timeout_ms) {
    if (master_ < 0) return;
    struct pollfd p {
        master_, POLLIN, 0
    };
    int wait = timeout_ms;
    char buffer[8192];
    while (true) {
        const int ready = poll(&p, 1, wait);
        if (ready < 0 && errno == EINTR) continue;
        // A timeout, a poll error or a hang-up with nothing left to read ends the loop; a hang-up
        // with data still waiting carries POLLIN too, so that data is read first.
        if (ready <= 0 || !(p.revents & POLLIN)) break;
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // One time for the whole block, in seconds since started_; bells read together get the
        // same time.
        const double now = std::chrono::duration<double>(Clock::now() - started_).count();
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] == '\a') bell_times_.push_back(now);
        }
        // The raw bytes are kept as well as the screen; settle() tells from their growing number
        // whether the program still writes.
        output_.append(buffer, static_cast<size_t>(n));
        if (latin1_) {
            // A Latin-1 terminal: each byte of the upper half is one letter (libvterm's own
            // single-byte mode knows only 7-bit sets, so the letters are handed to it in UTF-8).
            std::string letters;
            for (ssize_t i = 0; i < n; ++i) {
                const auto b = static_cast<unsigned char>(buffer[i]);
                if (b < 0x80) {
                    letters += static_cast<char>(b);
                } else if (b >= 0xa0) {
                    // Splits the byte into a two-byte UTF-8 sequence: 0xE9 gives 0xC0 | 3 = 0xC3
                    // and 0x80 | 0x29 = 0xA9. Bytes from 0x80 to 0x9F match neither branch and are
                    // dropped.
                    letters += static_cast<char>(0xc0 | (b >> 6));
                    letters += static_cast<char>(0x80 | (b & 0x3f));
                }
            }
            vterm_input_write(vt_, letters.data(), letters.size());
        } else {
            vterm_input_write(vt_, buffer, static_cast<size_t>(n));
        }
        wait = 0;  // take what else is there now, without waiting again
    }
    vterm_screen_flush_damage(screen_);
}

// A position off the screen gives a default ScreenCell instead of an error, so callers need not
// check their bounds.
ScreenCell PtySession::cell(int row, int col) const {
    ScreenCell out;
    if (row < 1 || row > rows_ || col < 1 || col > cols_) return out;
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
    // A cell nothing was written to holds 0; it reads as a space so that rows compare as plain
    // text.
    out.ch = c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
    out.ansi_fg = color_index(c.fg);
    out.ansi_bg = color_index(c.bg);
    // Just the 16 console colours are renumbered: palette 4, ANSI blue, becomes 1. The markers -1
    // and -2 and indexes from 16 up pass through.
    out.fg = out.ansi_fg >= 0 && out.ansi_fg < 16 ? ansi_to_dos(out.ansi_fg) : out.ansi_fg;
    out.bg = out.ansi_bg >= 0 && out.ansi_bg < 16 ? ansi_to_dos(out.ansi_bg) : out.ansi_bg;
    out.bold = c.attrs.bold;
    out.reverse = c.attrs.reverse;
    out.blink = c.attrs.blink;
    out.underline = c.attrs.underline != 0;
    return out;
}

// The length counts cells, not bytes: a box-drawing character is one cell but three bytes of the
// result. Cells beyond the right edge are left out, so the text may be shorter than asked for.
std::string PtySession::text_at(int row, int col, int length) const {
    std::string out;
    for (int c = col; c < col + length && c <= cols_; ++c) out += utf8_of(cell(row, c).ch);
    return out;
}

std::string PtySession::row_text(int row) const {
    return text_at(row, 1, cols_);
}

// Trailing blanks are cut from each row, but an empty row still gives its line end, so line n of
// the text is row n of the screen.
std::string PtySession::screen_text() const {
    std::string out;
    for (int r = 1; r <= rows_; ++r) {
        std::string line = row_text(r);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
    }
    return out;
}

std::string PtySession::describe() const {
    std::string out = "screen (" + std::to_string(rows_) + "x" + std::to_string(cols_) +
                      ", cursor at row " + std::to_string(cursor_row_) + " column " +
                      std::to_string(cursor_col_) + (cursor_visible_ ? ", shown" : ", hidden") +
                      "):\n";
    for (int r = 1; r <= rows_; ++r) {
        std::string line = row_text(r);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        char number[16];
        std::snprintf(number, sizeof number, "%2d|", r);
        out += number + line + "\n";
    }
    // finished_ is set by reap(), so a program that has ended but was not yet reaped is not
    // mentioned here.
    if (finished_) {
        out += exited() ? "the program ended with status " + std::to_string(exit_code())
                        : "the program was killed by signal " + std::to_string(term_signal());
        out += "\n";
    }
    return out;
}

// Row 0 stands for any row and column 0 for any column. The search goes row by row, so a text that
// wraps onto the next row is not found.
bool PtySession::text_on_screen(std::string_view text, int row, int col) const {
    if (row == 0) {
        for (int r = 1; r <= rows_; ++r) {
            if (text_on_screen(text, r, col)) return true;
        }
        return false;
    }
    // A column counts cells and the row is UTF-8, so the offset is the byte length of the cells
    // before it: with two line-drawing characters in front, column 3 starts at byte 6, not 2.
    if (col == 0) return row_text(row).find(text) != std::string::npos;
    // Exactly at the column: the cells from there must spell the text.
    return row_text(row).substr(text_at(row, 1, col - 1).size()).starts_with(text);
}

::testing::AssertionResult PtySession::wait_until(const std::function<bool()>& condition,
                                                  std::string_view what, double timeout) {
    // The condition is tested before the time is, so it gets one try even with a timeout of 0.
    const auto deadline = deadline_after(timeout);
    while (true) {
        pump(0);
        if (condition()) return ::testing::AssertionSuccess();
        if (ms_left(deadline) == 0) break;
        // Once the program has ended nothing more can appear, so there is no point in waiting out
        // the time. It may have written between the last pump and its end, hence one more pump and
        // test.
        if (pid_ > 0 && (finished_ || !running())) {
            pump(0);  // the last output
            if (condition()) return ::testing::AssertionSuccess();
            break;
        }
        // Waits in slices of at most 50 ms, so a program that ends without output, or a condition
        // that does not depend on output, is noticed soon.
        pump(std::min(ms_left(deadline), 50));
    }
    return ::testing::AssertionFailure()
           << "waited " << timeout << " s for " << what << "; " << describe();
}

::testing::AssertionResult PtySession::wait_for_text(std::string_view text, int row, int col,
                                                     double timeout) {
    std::string what = "\"" + std::string(text) + "\"";
    what += row != 0 ? " in row " + std::to_string(row) : " in any row";
    if (col != 0) what += " at column " + std::to_string(col);
    return wait_until([&] { return text_on_screen(text, row, col); }, what, timeout);
}

::testing::AssertionResult PtySession::wait_for_text_gone(std::string_view text, int row,
                                                          double timeout) {
    // Holds at once if the text is not there yet; a test that means "shown, then gone" must wait
    // for the text first.
    std::string what = "\"" + std::string(text) + "\" to go";
    if (row != 0) what += " from row " + std::to_string(row);
    return wait_until([&] { return !text_on_screen(text, row, 0); }, what, timeout);
}

// Returns when quiet_ms pass without output; each new output starts the quiet time again. A
// program that keeps writing ends the wait at the timeout, and that is not reported as a failure.
void PtySession::settle(int quiet_ms, double timeout) {
    const auto deadline = deadline_after(timeout);
    while (ms_left(deadline) > 0) {
        const std::size_t before = output_.size();
        pump(std::min(quiet_ms, ms_left(deadline)));
        if (output_.size() == before) return;
    }
}

// Looks without blocking whether the program has ended. The system hands out the exit status just
// once, so it is stored, and later calls answer from finished_.
bool PtySession::reap() {
    if (finished_ || pid_ <= 0) return finished_;
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        finished_ = true;
        wait_status_ = status;
    }
    return finished_;
}

// Not a plain query: it collects the exit status when the program has ended. False as well for a
// session without a program.
bool PtySession::running() {
    return pid_ > 0 && !reap();
}

::testing::AssertionResult PtySession::wait_for_exit(double timeout) {
    const auto deadline = deadline_after(timeout);
    // The output must be read while waiting: a program blocked on a full terminal could not reach
    // its end.
    while (!reap()) {
        if (ms_left(deadline) == 0) {
            return ::testing::AssertionFailure()
                   << "the program still runs after " << timeout << " s; " << describe();
        }
        pump(std::min(ms_left(deadline), 20));
    }
    // It has ended: what it wrote is all in the buffer now.
    pump(0);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult PtySession::terminal_restored() const {
    // Problems are gathered rather than returned at the first, so one failure message names them
    // together. The modes are read from the slave side, which the session holds open after the
    // program has gone.
    std::string problems;
    struct termios now {};
    if (tcgetattr(slave_, &now) != 0) {
        problems += "the terminal's modes cannot be read; ";
    } else {
        if (now.c_iflag != start_modes_.c_iflag) problems += "input modes differ; ";
        if (now.c_oflag != start_modes_.c_oflag) problems += "output modes differ; ";
        if (now.c_lflag != start_modes_.c_lflag) {
            problems += "local modes differ (";
            if (!(now.c_lflag & ECHO)) problems += "no echo ";
            if (!(now.c_lflag & ICANON)) problems += "not canonical ";
            problems += "); ";
        }
        if (now.c_cflag != start_modes_.c_cflag) problems += "control modes differ; ";
        if (std::memcmp(now.c_cc, start_modes_.c_cc, sizeof now.c_cc) != 0) {
            problems += "control characters differ; ";
        }
    }
    if (!cursor_visible_) problems += "the cursor is hidden; ";
    if (altscreen_) problems += "the alternate screen is still in use; ";
    // The pen is what the next text would be drawn with. A shell prompt after the program would
    // take on a colour or attribute left set here, even if the screen itself looks right.
    VTermState* state = vterm_obtain_state(vt_);
    VTermValue value{};
    vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &value);
    if (!VTERM_COLOR_IS_DEFAULT_FG(&value.color)) problems += "a foreground colour is set; ";
    vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &value);
    if (!VTERM_COLOR_IS_DEFAULT_BG(&value.color)) problems += "a background colour is set; ";
    for (VTermAttr attr :
         {VTERM_ATTR_BOLD, VTERM_ATTR_REVERSE, VTERM_ATTR_BLINK, VTERM_ATTR_UNDERLINE}) {
        vterm_state_get_penattr(state, attr, &value);
        if (value.number != 0) problems += "an attribute (bold, reverse...) is still on; ";
    }
    if (problems.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the terminal was not restored: " << problems << describe();
}

// The emulator gets the new size before the kernel does, so output the program draws in answer to
// the signal meets a screen of the right size.
void PtySession::resize(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    vterm_set_size(vt_, rows, cols);
    struct winsize size {};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    ioctl(master_, TIOCSWINSZ, &size);  // the kernel sends SIGWINCH to the program
}

void PtySession::send_signal(int signal) {
    // A reaped process's number may be given to another process, so nothing is sent once finished_
    // is set.
    if (pid_ > 0 && !finished_) kill(pid_, signal);
}

// mkdtemp() replaces the X's in the array with a unique name, so the pattern has to be a writable
// copy. path_ is set only after it has succeeded.
ScratchDir::ScratchDir() {
    char pattern[] = "/tmp/vorn-e2e-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
        return;
    }
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // An empty path_ means that no folder was made, so there is nothing to remove. Errors are
    // swallowed, since a destructor must not throw.
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

// Replaces a file of the same name. Binary mode keeps the bytes exactly as given, CR LF included.
void ScratchDir::write(const std::string& name, std::string_view bytes) const {
    std::ofstream out(path_ + "/" + name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty string, the same as an empty file; exists() tells
// the two apart.
std::string ScratchDir::read(const std::string& name) const {
    std::ifstream in(path_ + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool ScratchDir::exists(const std::string& name) const {
    return std::filesystem::exists(path_ + "/" + name);
}

}  // namespace vorn::e2e
