// The harness itself, on small shell programs whose behaviour is known.

#include "support/pty_harness.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

namespace {

using namespace vorn::e2e;

// The script goes to sh as one argument after -c, so quotes and semicolons in it are read by that
// shell alone.
PtyOptions shell(const std::string& script) {
    PtyOptions options;
    options.program = "/bin/sh";
    options.args = {"-c", script};
    return options;
}

TEST(PtyHarness, ReadsTextColoursAndTheEnd) {
    // The doubled backslashes leave the octal escapes to printf: the cursor goes to row 3, column
    // 5, and bytes 342 225 224 are U+2554 in UTF-8.
    PtySession pty(shell("printf '\\033[3;5H\\033[34;101mblue\\033[0m \\342\\225\\224'; exit 3"));
    ASSERT_TRUE(pty.wait_for_exit());
    EXPECT_EQ(pty.exit_code(), 3);
    EXPECT_TRUE(pty.wait_for_text("blue", 3, 5));
    // The final 0 is the time to wait: the program has ended, so a text that is absent now cannot
    // come later.
    EXPECT_FALSE(pty.wait_for_text("blue", 3, 4, 0));
    EXPECT_TRUE(pty.wait_for_text("blue", 3));
    EXPECT_TRUE(pty.wait_for_text("blue", 0, 5));  // any row, at column 5
    EXPECT_FALSE(pty.wait_for_text("blue", 0, 6, 0));
    EXPECT_TRUE(pty.wait_for_text("\u2554"));
    const ScreenCell c = pty.cell(3, 5);
    EXPECT_EQ(c.ch, U'b');
    EXPECT_EQ(c.fg, 1);   // ANSI 4 blue is DOS 1
    EXPECT_EQ(c.bg, 12);  // bright red background, DOS 12
    // Code 101 is 100 + 1 in the bright range, so ANSI 9; DOS swaps the red and blue bits, which
    // makes 1001 into 1100, or 12.
    EXPECT_EQ(c.ansi_bg, 9);
    // The word fills columns 5 to 8, so column 9 is the space printed after the reset.
    EXPECT_EQ(pty.cell(3, 9).fg, -1);  // after the reset: the default colour
    EXPECT_EQ(pty.cell(3, 10).ch, U'\u2554');
    EXPECT_EQ(pty.text_at(3, 5, 4), "blue");
}

TEST(PtyHarness, TypesIntoTheProgram) {
    // The brackets keep the terminal's echo of the typed word from matching the expected reply.
    PtySession pty(shell("read line; echo \"got [$line]\""));
    pty.type("hello");
    pty.press(Key::Enter);
    EXPECT_TRUE(pty.wait_for_text("got [hello]"));
    ASSERT_TRUE(pty.wait_for_exit());
    EXPECT_EQ(pty.exit_code(), 0);
    EXPECT_TRUE(pty.terminal_restored());
}

TEST(PtyHarness, SeesATerminalLeftInDisorder) {
    PtySession pty(shell("stty -echo -icanon; printf '\\033[?25l\\033[41m'"));
    ASSERT_TRUE(pty.wait_for_exit());
    const auto restored = pty.terminal_restored();
    EXPECT_FALSE(restored);
    const std::string message = restored.message();
    EXPECT_NE(message.find("local modes"), std::string::npos) << message;
    EXPECT_NE(message.find("cursor is hidden"), std::string::npos) << message;
    EXPECT_NE(message.find("background"), std::string::npos) << message;
}

TEST(PtyHarness, SignalsResizeAndCtrlC) {
    // The shell reports the size it is given and what ended its sleep.
    PtySession pty(
        shell("trap 'echo size $(stty size)' WINCH; echo ready; "
              "while :; do sleep 0.05; done"));
    // The trap is set before this word is printed; a resize sent earlier could go unreported.
    ASSERT_TRUE(pty.wait_for_text("ready"));
    pty.resize(30, 100);
    EXPECT_TRUE(pty.wait_for_text("size 30 100"));
    EXPECT_EQ(pty.rows(), 30);
    pty.ctrl('c');  // the terminal turns it into SIGINT
    ASSERT_TRUE(pty.wait_for_exit());
    EXPECT_EQ(pty.term_signal(), SIGINT);

    PtySession other(shell("echo ready; while :; do sleep 0.05; done"));
    ASSERT_TRUE(other.wait_for_text("ready"));
    other.send_signal(SIGTERM);
    ASSERT_TRUE(other.wait_for_exit());
    EXPECT_EQ(other.term_signal(), SIGTERM);
}

TEST(PtyHarness, ScratchDirHoldsFiles) {
    std::string path;
    {
        // The inner block ends the directory's life before the last check; the session, declared
        // later, is destroyed first.
        ScratchDir dir;
        path = dir.path();
        // The explicit length keeps the zero byte and what follows; without it the string would
        // end after x.
        dir.write("A.SDF", std::string("x\0y\r\n", 5));
        EXPECT_TRUE(dir.exists("A.SDF"));
        EXPECT_EQ(dir.read("A.SDF").size(), 5u);
        PtyOptions options = shell("ls");
        options.working_dir = dir.path();
        PtySession pty(options);
        EXPECT_TRUE(pty.wait_for_text("A.SDF", 1, 1));
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
