// The exit statuses of the real program in a terminal, for the ends the other scenarios do not
// reach: the end of the numbering, a refused Move, a batch report read from a terminal, and
// terminals the editor cannot use.

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "support/pty_harness.h"

namespace {

using namespace vorn::e2e;

std::string records(int count, const std::string& record) {
    std::string out;
    for (int i = 0; i < count; ++i) out += record + "\r\n";
    return out;
}

TEST(ExitStatusE2E, TheEndOfTheNumberingIsARefusal) {
    ScratchDir dir;
    dir.write("IN.SDF", records(100, "abcdef"));
    PtySession pty({.args = {"/S0"}, .working_dir = dir.path()});
    ASSERT_TRUE(pty.wait_for_text("Enter filename to be CUT  : ", 1, 1));
    pty.type("IN.SDF\r");
    ASSERT_TRUE(pty.wait_for_text("Enter filename to be made : ", 2, 1));
    pty.type("FILE.999\r");
    ASSERT_TRUE(pty.wait_for_text("Select: "));
    pty.type("D\r1\r1\r");
    ASSERT_TRUE(pty.wait_for_text("press [ENTER]"));
    pty.press(Key::Enter);
    // The next pass offers FILE.999 and proposes the input prefix with 1000: the end.
    ASSERT_TRUE(pty.wait_for_text("Enter filename to be CUT  : FILE.999", 1, 1));
    pty.press(Key::Enter);
    ASSERT_TRUE(pty.wait_for_text("Enter filename to be made : IN.1000", 2, 1));
    pty.press(Key::Enter);
    ASSERT_TRUE(pty.wait_for_text("...ending VORN-SDF until you invent new extensions", 0, 1));
    ASSERT_TRUE(pty.wait_for_exit());
    EXPECT_EQ(pty.exit_code(), 1);
    EXPECT_TRUE(pty.terminal_restored());
    EXPECT_FALSE(dir.exists("IN.1000"));
}

TEST(ExitStatusE2E, AMoveTheQuestionsRefuseIsARefusalAndStartZeroIsTheUsersEnd) {
    struct Case {
        const char* keys;
        const char* says;
        int status;
    };
    const Case cases[] = {
        {"M\r2\r0\r", "No bytes to Move....", 1},
        {"M\r2\r2\rR\r99\r", "BAD answer... Ending operation...", 1},
        {"D\r0\r", "No starting BYTE was given", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ScratchDir dir;
        dir.write("IN.SDF", records(100, "abcdefghij"));
        PtySession pty({.args = {"/S0"}, .working_dir = dir.path()});
        ASSERT_TRUE(pty.wait_for_text("Enter filename to be CUT  : ", 1, 1));
        pty.type("IN.SDF\r");
        ASSERT_TRUE(pty.wait_for_text("Enter filename to be made : ", 2, 1));
        pty.type("OUT.1\r");
        ASSERT_TRUE(pty.wait_for_text("Select: "));
        pty.type(c.keys);
        ASSERT_TRUE(pty.wait_for_text(c.says));
        ASSERT_TRUE(pty.wait_for_exit());
        EXPECT_EQ(pty.exit_code(), c.status);
        EXPECT_TRUE(pty.terminal_restored());
    }
}

// Typed at a terminal, the batch run's report waits for ENTER as it always did; the status is
// the failure's code all the same.
TEST(ExitStatusE2E, ABatchReportAtATerminalWaitsForEnter) {
    ScratchDir dir;
    dir.write("SIZE80.SDF", "A\r\n");
    PtySession pty({.args = {"SIZE80.SDF", "/F80"}, .working_dir = dir.path()});
    ASSERT_TRUE(pty.wait_for_text("Press [ENTER] to go to DOS when you're ready..."));
    pty.settle();
    EXPECT_TRUE(pty.running());
    // The output is the terminal: the report is seen there, so no line goes to the error
    // output (which is the same terminal) beside it.
    EXPECT_EQ(pty.output().find("vornsdf:"), std::string::npos);
    pty.press(Key::Enter);
    ASSERT_TRUE(pty.wait_for_exit());
    EXPECT_EQ(pty.exit_code(), 55);
    EXPECT_EQ(dir.read("SIZE80.SDF"), "A\r\n");
}

// A terminal that cannot place the cursor would show a garbled screen: the program says so
// and ends, with the status of a device that is not there.
TEST(ExitStatusE2E, ATerminalThatCannotPlaceTheCursorIsToldSo) {
    struct Case {
        const char* term;
        const char* says;
    };
    const Case cases[] = {
        {"dumb", "vornsdf: the terminal \"dumb\" cannot place the cursor"},
        {"", "vornsdf: the terminal's type is not set (TERM)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        ScratchDir dir;
        PtySession pty({.args = {}, .working_dir = dir.path(), .term = c.term});
        ASSERT_TRUE(pty.wait_for_exit());
        EXPECT_EQ(pty.exit_code(), 68);
        EXPECT_TRUE(pty.wait_for_text(c.says, 1, 1));
        EXPECT_TRUE(pty.wait_for_text("such as TERM=xterm"));
        EXPECT_TRUE(pty.terminal_restored());
    }
    // The batch tools need no cursor: they run on such a terminal as on any other.
    ScratchDir dir;
    dir.write("A.SDF", "AB\r\n");
    PtySession pty({.args = {"A.SDF", "/T"}, .working_dir = dir.path(), .term = "dumb"});
    ASSERT_TRUE(pty.wait_for_exit());
    EXPECT_EQ(pty.exit_code(), 0);
    EXPECT_TRUE(pty.wait_for_text("There were 1 records.", 1, 1));
}

// Ctrl-C in a shell loop stops the loop, as it does for any other program: the shell sees
// the program die of SIGINT (a program that said status 0 would have "handled" it, and the
// loop would go on to the next name).
TEST(ExitStatusE2E, CtrlCStopsTheShellLoopItRunsIn) {
    ScratchDir dir;
    PtyOptions options;
    options.program = "/bin/bash";
    options.args = {"-c", "for i in 1 2; do '" + std::string(VORN_BINARY) +
                              "'; echo \"after $i: $?\"; done; echo the loop went on"};
    options.working_dir = dir.path();
    PtySession pty(options);
    ASSERT_TRUE(pty.wait_for_text("V O R N - S D F"));
    pty.ctrl('c');
    ASSERT_TRUE(pty.wait_for_exit());
    EXPECT_EQ(pty.term_signal(), SIGINT);  // bash itself ends by it
    EXPECT_EQ(pty.output().find("after 1"), std::string::npos);
    EXPECT_EQ(pty.output().find("the loop went on"), std::string::npos);
    EXPECT_TRUE(pty.terminal_restored());
}

}  // namespace
