#pragma once
// Drives the real program in a pseudo-terminal and reads its screen through libvterm, the way
// a user's terminal would show it.
//
// A scenario test, in short:
//
//     #include "support/pty_harness.h"
//     using namespace vorn::e2e;
//
//     TEST(TitleE2E, ShowsTheBox) {
//         ScratchDir dir;                           // an empty folder, removed afterwards
//         dir.write("IN.SDF", "abc\r\ndef\r\n");
//         PtySession pty({.args = {}, .working_dir = dir.path()});
//         ASSERT_TRUE(pty.wait_for_text("VORN"));             // anywhere on the screen
//         EXPECT_TRUE(pty.wait_for_text("Input", 3, 10));     // at row 3, column 10
//         EXPECT_EQ(pty.cell(1, 1).ch, U'╔');
//         EXPECT_EQ(pty.cell(1, 1).fg, 14);                   // DOS colour numbers
//         pty.type("IN.SDF\r");
//         pty.press(Key::Down);
//         pty.alt('f');
//         pty.press(Key::Esc);                                // a lone ESC, see press()
//         ASSERT_TRUE(pty.wait_for_exit());
//         EXPECT_EQ(pty.exit_code(), 0);
//         EXPECT_TRUE(pty.terminal_restored());
//     }
//
// Rows and columns count from 1, as the program's own screen does. Every wait polls the
// program's output until its condition holds or the timeout passes; a failed wait gives a
// gtest AssertionResult that carries the screen as it stood, so a failing test shows it.
// Never assert on a fixed sleep: wait for what the screen should show.

#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace vorn::e2e {

// The keys a test presses by name; each is sent as xterm sends it.
enum class Key {
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    Insert,
    Delete,
    PageUp,
    PageDown,
    CtrlLeft,
    CtrlRight,
    CtrlHome,
    CtrlEnd,
    CtrlPageUp,
    CtrlPageDown,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Enter,
    Esc,
    Backspace,
    Tab,
    ShiftTab,
};

// The bytes xterm sends for a key.
std::string key_bytes(Key key);

// One cell of the terminal's screen.
struct ScreenCell {
    char32_t ch = U' ';    // the character shown (a blank for an empty cell)
    int fg = -1, bg = -1;  // DOS colour numbers 0 to 15 (1 blue, 4 red, 6 brown, 8 to 15 the
                           // bright ones) converted from the terminal's palette; -1 when the
                           // terminal's default colour is shown
    int ansi_fg = -1, ansi_bg = -1;  // the palette indexes as the terminal holds them
    bool bold = false, reverse = false, blink = false, underline = false;
};

// DOS colour number <-> ANSI palette index (the two orders differ: DOS 1 blue is ANSI 4,
// DOS 4 red is ANSI 1, DOS 3 cyan is ANSI 6, DOS 6 brown is ANSI 3 yellow).
int dos_to_ansi(int dos);
int ansi_to_dos(int ansi);

struct PtyOptions {
    std::vector<std::string> args{};  // the program's arguments (argv[1] on)
    std::string working_dir{};        // empty: the test's own current directory
    int rows = 25, cols = 80;
    std::string term = "xterm-256color";
    // The program's locale (LC_ALL, LC_CTYPE and LANG), and whether the terminal reads its
    // output as UTF-8 or as the single bytes of ISO 8859-1, as a terminal in such a locale does
    // (ASCII shows the same there).
    std::string locale = "C.UTF-8";
    bool utf8 = true;
    std::vector<std::pair<std::string, std::string>> env{};  // set on top of the test's own
    // Another program (the harness's own tests); empty: no program at all, the test drives
    // the terminal itself through terminal_fd() (a device opened in the test's own process).
    std::string program = VORN_BINARY;
};

class PtySession {
  public:
    // Starts the program in its own session with the pseudo-terminal as its controlling
    // terminal (standard input, output and error). Fails the test (ADD_FAILURE) if it cannot.
    explicit PtySession(PtyOptions options);
    // Kills the program if it still runs (SIGKILL) and reaps it.
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    // ---- typing. Bytes go to the program at once, as one burst.
    void type(std::string_view bytes);
    // A named key. A lone ESC is followed by a short pause, so that the program does not read
    // it together with the next key as an Alt key (a real terminal has the same ambiguity).
    void press(Key key);
    void press(Key key, int times);
    void alt(char letter);   // ESC and the letter
    void ctrl(char letter);  // Ctrl with a letter: 'c' sends byte 3 (the terminal then sends
                             // SIGINT, as it does for a user)

    // ---- the screen as it stands now (pump() first, or after any wait).
    // Reads whatever output is waiting into the screen, waiting at most `timeout_ms` for some.
    void pump(int timeout_ms = 0);
    ScreenCell cell(int row, int col) const;
    // A row as UTF-8, all its columns (blanks included).
    std::string row_text(int row) const;
    // `length` columns of a row from `col`, as UTF-8.
    std::string text_at(int row, int col, int length) const;
    // Every row, each ended by "\n", trailing blanks removed: for messages of failed tests.
    std::string screen_text() const;
    int cursor_row() const { return cursor_row_; }  // 1-based
    int cursor_col() const { return cursor_col_; }
    bool cursor_visible() const { return cursor_visible_; }
    bool alternate_screen_used() const { return altscreen_ever_; }
    std::string title() const { return title_; }  // the window title, if anyone set one
    int bells() const { return bells_; }          // BEL characters the terminal received
    // When each BEL byte of the raw output was read, in seconds since the session started
    // (the output is read as it comes while a test waits, so these are its arrival times).
    const std::vector<double>& bell_times() const { return bell_times_; }
    // Every byte the program wrote so far, escape sequences included.
    const std::string& output() const { return output_; }

    // ---- waiting. Each polls the output for up to `timeout` seconds.
    // A text (UTF-8) starting exactly at a row and column; row 0 is any row, column 0 any
    // column (both 0: anywhere on the screen).
    ::testing::AssertionResult wait_for_text(std::string_view text, int row = 0, int col = 0,
                                             double timeout = default_timeout);
    // Until the text is no longer on the screen (row 0: anywhere; else in that row).
    ::testing::AssertionResult wait_for_text_gone(std::string_view text, int row = 0,
                                                  double timeout = default_timeout);
    // Until the condition holds; it is checked after each piece of output.
    ::testing::AssertionResult wait_until(const std::function<bool()>& condition,
                                          std::string_view what = "condition",
                                          double timeout = default_timeout);
    // Until the program sends nothing for `quiet_ms` (at most `timeout`): for checking that
    // something did NOT happen after a key. Not an assertion of timing.
    void settle(int quiet_ms = 150, double timeout = default_timeout);
    // Until the program has ended; all its output is read in by then.
    ::testing::AssertionResult wait_for_exit(double timeout = default_timeout);

    // ---- the end of the program (after wait_for_exit).
    bool running();
    bool exited() const { return finished_ && WIFEXITED(wait_status_); }
    int exit_code() const { return exited() ? WEXITSTATUS(wait_status_) : -1; }
    // The signal that killed the program, 0 if it ended by itself.
    int term_signal() const {
        return finished_ && WIFSIGNALED(wait_status_) ? WTERMSIG(wait_status_) : 0;
    }
    // Whether the terminal is as it was before the program started: its modes (termios)
    // back, the cursor shown, colours and attributes reset, the alternate screen not in use.
    // The result names what is not restored.
    ::testing::AssertionResult terminal_restored() const;

    // ---- the outside world.
    // Resizes the terminal: the program gets SIGWINCH, the screen model takes the new size.
    void resize(int rows, int cols);
    void send_signal(int signal);
    pid_t pid() const { return pid_; }
    // The program's side of the terminal, for a test that has no program of its own.
    int terminal_fd() const { return slave_; }
    int rows() const { return rows_; }
    int cols() const { return cols_; }

    static constexpr double default_timeout = 10.0;

  private:
    friend struct PtyCallbacks;
    bool reap();
    std::string describe() const;
    bool text_on_screen(std::string_view text, int row, int col) const;

    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int master_ = -1;
    int slave_ = -1;  // kept open so that output written just before the end is never lost
    pid_t pid_ = -1;
    bool finished_ = false;
    int wait_status_ = 0;
    int rows_, cols_;
    struct termios start_modes_ {};
    std::string output_;
    int cursor_row_ = 1, cursor_col_ = 1;
    bool cursor_visible_ = true;
    bool altscreen_ = false, altscreen_ever_ = false;
    std::string title_;
    int bells_ = 0;
    bool latin1_ = false;  // the terminal reads the output as ISO 8859-1
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::vector<double> bell_times_;
};

// An empty folder of its own for a test, removed with everything in it at the end.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    // A file in the folder, bytes exactly as given.
    void write(const std::string& name, std::string_view bytes) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;

  private:
    std::string path_;
};

}  // namespace vorn::e2e
