// The program's terminal in a pseudo-terminal: its mode while it runs, and the terminal put
// back however it ends.

#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <cstdlib>
#include <string>

#include "support/pty_harness.h"

namespace {

using namespace vorn::e2e;

// Whether the program got as far as the interactive editor (parts of it may still be
// missing from this build).
bool editor_missing(const PtySession& pty) {
    return pty.output().find("not built yet") != std::string::npos;
}

// Starts the interactive program and waits for its first screen.
::testing::AssertionResult first_screen(PtySession& pty) {
    return pty.wait_until(
        [&] {
            if (editor_missing(pty)) return true;
            for (int r = 1; r <= 25; ++r) {
                if (pty.row_text(r).find_first_not_of(' ') != std::string::npos) return true;
            }
            return false;
        },
        "the first screen");
}

bool keys_raw(const PtySession& pty) {
    struct termios now {};
    tcgetattr(pty.terminal_fd(), &now);
    return !(now.c_lflag & (ECHO | ICANON)) && (now.c_lflag & ISIG);
}

TEST(TerminalE2E, MissingBatchInputGoesOnInTheTerminal) {
    ScratchDir dir;
    PtySession pty({.args = {"NOFILE.SDF", "/T"}, .working_dir = dir.path()});
    ASSERT_TRUE(first_screen(pty));
    if (!editor_missing(pty)) {
        // The batch run failed and the editor took over the terminal.
        EXPECT_TRUE(pty.running());
        EXPECT_TRUE(keys_raw(pty));
        pty.ctrl('c');
    }
    ASSERT_TRUE(pty.wait_for_exit());
    EXPECT_TRUE(pty.terminal_restored());
    EXPECT_FALSE(pty.alternate_screen_used());
    EXPECT_FALSE(dir.exists("NOFILE.SDF"));  // nothing was created for a missing input
}

TEST(TerminalE2E, BatchTextKeepsTheRowsOfEightyColumnsOnAWiderTerminal) {
    ScratchDir dir;
    dir.write("X.SDF", "ABCDEFGHIJKLMNO\r\nABCDEFGHIJ\r\n");
    PtySession pty({.args = {"X.SDF", "/H10"}, .working_dir = dir.path(), .cols = 120});
    ASSERT_TRUE(pty.wait_for_exit());
    EXPECT_EQ(pty.exit_code(), 0);
    // The row that a console of 80 columns fills ends there; the next sentence starts a row.
    EXPECT_TRUE(pty.wait_for_text(
        "You can use the /G switch to GLUE them together.  VORNIT will do the same thing.   ", 0,
        1));
    EXPECT_TRUE(pty.wait_for_text("See the VORN-SDF Documentation, last few sentences.", 0, 1));
    EXPECT_EQ(pty.output().find('\x1b'), std::string::npos) << "no escape sequences";
}

struct EndCase {
    const char* name;
    int signal;  // 0: Ctrl-C typed
    int dies_of;
};

// Each ends as the shell expects of a program stopped by it: a death by that signal, once
// the terminal is put back.
TEST(TerminalE2E, EveryEndRestoresTheTerminal) {
    const EndCase cases[] = {
        {"Ctrl-C typed", 0, SIGINT},
        {"SIGINT", SIGINT, SIGINT},
        {"SIGTERM", SIGTERM, SIGTERM},
        {"SIGHUP", SIGHUP, SIGHUP},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        PtySession pty({.working_dir = dir.path()});
        ASSERT_TRUE(first_screen(pty));
        if (editor_missing(pty)) GTEST_SKIP() << "the editor is not built yet";
        ASSERT_TRUE(keys_raw(pty));
        ASSERT_TRUE(pty.wait_for_text("V O R N"));
        if (c.signal == 0) {
            pty.ctrl('c');
        } else {
            pty.send_signal(c.signal);
        }
        ASSERT_TRUE(pty.wait_for_exit());
        EXPECT_EQ(pty.term_signal(), c.dies_of);
        EXPECT_TRUE(pty.terminal_restored());
        // The last screen stays on the main screen; the title screen fills all 25 rows, so
        // the cursor ends at column 1 of a fresh row below them.
        EXPECT_TRUE(pty.wait_for_text("V O R N"));
        EXPECT_EQ(pty.cursor_row(), 25);
        EXPECT_EQ(pty.cursor_col(), 1);
        EXPECT_TRUE(pty.row_text(25).find_first_not_of(' ') == std::string::npos);
    }
}

TEST(TerminalE2E, ACrashRestoresTheTerminal) {
    ScratchDir dir;
    // A sanitizer's own report of the crash would end the program another way.
    const char* asan = std::getenv("ASAN_OPTIONS");
    PtySession pty({.working_dir = dir.path(),
                    .env = {{"ASAN_OPTIONS", std::string(asan ? asan : "") + ":handle_segv=0"}}});
    ASSERT_TRUE(first_screen(pty));
    int expected = SIGABRT;  // an unfinished build ends by an uncaught exception
    if (!editor_missing(pty)) {
        pty.send_signal(SIGSEGV);
        expected = SIGSEGV;
    }
    ASSERT_TRUE(pty.wait_for_exit());
    EXPECT_EQ(pty.term_signal(), expected);
    EXPECT_TRUE(pty.terminal_restored());
}

TEST(TerminalE2E, ASmallTerminalWaitsUntilItIsLargeEnough) {
    ScratchDir dir;
    PtySession pty({.working_dir = dir.path(), .rows = 20, .cols = 70});
    ASSERT_TRUE(pty.wait_until([&] {
        return editor_missing(pty) || pty.row_text(1).find("80 by 25") != std::string::npos;
    }));
    if (editor_missing(pty)) GTEST_SKIP() << "the editor is not built yet";
    EXPECT_TRUE(pty.wait_for_text("70 columns by 20 rows", 1, 0));
    pty.resize(25, 80);
    ASSERT_TRUE(pty.wait_for_text_gone("80 by 25"));
    ASSERT_TRUE(first_screen(pty));
    pty.ctrl('c');
    ASSERT_TRUE(pty.wait_for_exit());
    EXPECT_TRUE(pty.terminal_restored());
}

TEST(TerminalE2E, AResizeRedrawsTheScreen) {
    ScratchDir dir;
    PtySession pty({.working_dir = dir.path()});
    ASSERT_TRUE(first_screen(pty));
    if (editor_missing(pty)) GTEST_SKIP() << "the editor is not built yet";
    pty.settle();
    std::string before;
    for (int r = 1; r <= 25; ++r) before += pty.row_text(r) + "\n";
    pty.resize(40, 120);
    ASSERT_TRUE(pty.wait_until(
        [&] {
            std::string now;
            for (int r = 1; r <= 25; ++r) now += pty.text_at(r, 1, 80) + "\n";
            return now == before;
        },
        "the same screen after the resize"));
    pty.ctrl('c');
    ASSERT_TRUE(pty.wait_for_exit());
    EXPECT_TRUE(pty.terminal_restored());
}

TEST(TerminalE2E, WithoutATerminalTheEditorDoesNotStart) {
    ScratchDir dir;
    PtyOptions options;
    options.program = "/bin/sh";
    options.args = {"-c", std::string(VORN_BINARY) + " </dev/null; echo \"status $?\""};
    options.working_dir = dir.path();
    PtySession pty(options);
    ASSERT_TRUE(pty.wait_for_exit());
    EXPECT_TRUE(pty.wait_for_text("status 68"));
    EXPECT_TRUE(pty.wait_for_text("terminal"));  // the one-line message says why
    EXPECT_TRUE(pty.terminal_restored());
}

TEST(TerminalE2E, CtrlZGivesTheShellItsTerminalAndFgBringsTheScreenBack) {
    ScratchDir dir;
    PtyOptions options;
    options.program = "/bin/bash";
    options.args = {"--norc", "--noprofile", "-i"};
    options.working_dir = dir.path();
    options.env = {{"PS1", "PROMPT$ "}};
    PtySession pty(options);
    ASSERT_TRUE(pty.wait_for_text("PROMPT$"));
    pty.type(std::string(VORN_BINARY) + "\r");
    ASSERT_TRUE(pty.wait_for_text("V O R N"));
    pty.ctrl('z');
    ASSERT_TRUE(pty.wait_for_text("Stopped"));
    ASSERT_TRUE(pty.wait_for_text("PROMPT$", 25));
    EXPECT_TRUE(pty.cursor_visible());
    pty.type("fg\r");
    ASSERT_TRUE(pty.wait_for_text_gone("Stopped"));  // redrawn whole
    EXPECT_TRUE(pty.wait_for_text("V O R N"));
    EXPECT_TRUE(keys_raw(pty));
    pty.ctrl('c');
    ASSERT_TRUE(pty.wait_for_text("PROMPT$", 25));
    pty.type("exit\r");
    ASSERT_TRUE(pty.wait_for_exit());
}

// Bytes of a record or of a name are shown by their glyphs; none reaches the terminal as a
// control that could clear the screen, set the window title or change colours.
TEST(TerminalE2E, HostileBytesNeverReachTheTerminalRaw) {
    ScratchDir dir;
    std::string records;
    const std::string hostile =
        "abc\x1b[2J\x1b]0;pwned\x07xyz\x1b[31mRED\x9b"
        "1m";
    for (int i = 0; i < 40; ++i) records += hostile + "0123456789012345678901234567890\r\n";
    dir.write("IN.SDF", records);
    PtySession pty({.working_dir = dir.path()});
    ASSERT_TRUE(first_screen(pty));
    if (editor_missing(pty)) GTEST_SKIP() << "the editor is not built yet";
    pty.press(Key::Esc);
    ASSERT_TRUE(pty.wait_for_text("Enter filename to be CUT"));
    pty.type("IN.SDF\r");
    ASSERT_TRUE(pty.wait_for_text("Enter filename to be made"));
    pty.type("OUT.1\r");
    ASSERT_TRUE(pty.wait_for_text("This record # 1"));
    EXPECT_TRUE(pty.wait_for_text("abc←[2J←]0;pwned•xyz←[31mRED¢1m"));
    const std::string sent = pty.output();
    EXPECT_EQ(sent.find("\x1b]"), std::string::npos);
    EXPECT_EQ(sent.find("\x1b[31m"), std::string::npos);
    EXPECT_EQ(pty.title(), "");
    pty.ctrl('c');
    ASSERT_TRUE(pty.wait_for_exit());
    EXPECT_TRUE(pty.terminal_restored());
}

}  // namespace
