// The interactive program as a user meets it: the title screen, the demonstration, the
// file-name dialog and its ends, in a real terminal.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/pty_harness.h"

namespace {

using namespace vorn::e2e;

// The program started in the folder with these arguments.
PtyOptions in(const ScratchDir& dir, std::vector<std::string> args = {}) {
    PtyOptions options;
    options.args = std::move(args);
    options.working_dir = dir.path();
    return options;
}

const std::string placeholder =
    "\u2592\u2592\u2592\u2592\u2592\u2592\u2592\u2592\u2592\u2592\u2592\u2592";

TEST(EditorE2E, TitleScreenThenEscToTheDialogAndEnterAloneEnds) {
    ScratchDir dir;
    PtySession pty(in(dir));
    ASSERT_TRUE(pty.wait_for_text("\"V O R N - S D F\"", 10, 31));
    EXPECT_TRUE(pty.wait_for_text("\u2554\u2550\u2550", 9, 27));
    EXPECT_TRUE(pty.wait_for_text("\u255A", 15, 27));
    EXPECT_TRUE(pty.wait_for_text("\u2557", 9, 52));
    ASSERT_TRUE(pty.wait_for_text("Press [ESC] or [ENTER] to end DEMO", 23, 23));
    EXPECT_TRUE(pty.wait_for_text("ABCDEFG123", 12, 34));
    EXPECT_EQ(pty.cell(10, 31).fg, 15);
    EXPECT_EQ(pty.cell(10, 31).bg, 1);

    pty.press(Key::Esc);
    ASSERT_TRUE(pty.wait_for_text("Enter filename to be CUT  : " + placeholder, 1, 1));
    EXPECT_TRUE(pty.wait_for_text("\"V O R N - S D F\"  Version 2.0", 1, 50));
    EXPECT_TRUE(pty.wait_for_text_gone("V O R N - S D F", 10));
    EXPECT_TRUE(pty.wait_for_text_gone("Press [ESC]", 23));

    // The program ends at once; the terminal may scroll the last screen up a row as it
    // gives the shell its prompt, so the message is looked for in any row.
    pty.press(Key::Enter);
    ASSERT_TRUE(pty.wait_for_text(
        "          There is a VORN-SDF.DOC file to help you use this program.", 0, 1));
    ASSERT_TRUE(pty.wait_for_exit());
    EXPECT_EQ(pty.exit_code(), 0);
    EXPECT_TRUE(pty.terminal_restored());
    // The screen is not cleared at the end.
    EXPECT_TRUE(pty.wait_for_text("by the VORN authors", 0, 61));
}

TEST(EditorE2E, AnEscTypedAheadStopsTheDemonstrationOfPauseZero) {
    // The ESC is waiting before the program starts: the first wait, of no length, takes it.
    ScratchDir dir;
    PtyOptions options = in(dir);
    options.program = "/bin/sh";
    options.args = {"-c", "sleep 0.3; exec \"$0\" /S0", VORN_BINARY};
    PtySession pty(options);
    pty.type("\x1b");
    ASSERT_TRUE(pty.wait_for_text("Enter filename to be CUT  : " + placeholder, 1, 1));
    pty.settle();
    // Only the cells that change are sent: the word of the second picture is looked for.
    EXPECT_EQ(pty.output().find("We'll"), std::string::npos)
        << "the demonstration went on past its first picture";
    // The ESC was used up by the demonstration: the dialog still waits for its answer.
    EXPECT_TRUE(pty.running());
    pty.ctrl('c');
    ASSERT_TRUE(pty.wait_for_exit());
}

TEST(EditorE2E, AMissingExtensionRestartsTheDialog) {
    ScratchDir dir;
    PtySession pty(in(dir));
    ASSERT_TRUE(pty.wait_for_text("Press [ESC] or [ENTER] to end DEMO", 23, 23));
    pty.press(Key::Enter);
    ASSERT_TRUE(pty.wait_for_text("Enter filename to be CUT  : " + placeholder, 1, 1));
    pty.type("parts\r");
    ASSERT_TRUE(pty.wait_for_text("Check the Extension:  .???", 2, 1));
    EXPECT_TRUE(pty.wait_for_text("It should be 1,2,3,...998", 4, 1));
    // A key ends the pause; the dialog starts again over a cleared screen.
    pty.type("x");
    ASSERT_TRUE(pty.wait_for_text_gone("Check the Extension"));
    ASSERT_TRUE(pty.wait_for_text("Enter filename to be CUT  : " + placeholder, 1, 1));
    pty.press(Key::Enter);
    ASSERT_TRUE(pty.wait_for_text("There is a VORN-SDF.DOC file"));
    ASSERT_TRUE(pty.wait_for_exit());
    EXPECT_EQ(pty.exit_code(), 0);
    EXPECT_TRUE(pty.terminal_restored());
}

TEST(EditorE2E, AnExistingOutputEndsWithItsReport) {
    ScratchDir dir;
    dir.write("PARTS.SDF", std::string(200, 'p'));
    dir.write("NEW.1", "kept\r\n");
    PtySession pty(in(dir, {"/S0"}));
    ASSERT_TRUE(pty.wait_for_text("Enter filename to be CUT  : ", 1, 1));
    pty.type("parts.sdf\r");
    ASSERT_TRUE(pty.wait_for_text("Enter filename to be made : ", 2, 1));
    EXPECT_TRUE(pty.wait_for_text("(Use a number for the EXT)  ", 3, 1));
    pty.type("new.1\r");
    ASSERT_TRUE(pty.wait_for_text("You ALREADY HAVE a file: new.1"));
    EXPECT_TRUE(pty.wait_for_text("No Action taken!"));
    ASSERT_TRUE(pty.wait_for_exit());
    EXPECT_EQ(pty.exit_code(), 1);  // a refusal
    EXPECT_TRUE(pty.terminal_restored());
    EXPECT_EQ(dir.read("NEW.1"), "kept\r\n");
}

TEST(EditorE2E, AFinishedPassOffersItsOutputAndProposesTheNextExtension) {
    ScratchDir dir;
    std::string records;
    for (int i = 1; i <= 5; ++i) records += "P0000" + std::to_string(i) + "Steel hex bolt M6\r\n";
    dir.write("PARTS.SDF", records);
    PtySession pty(in(dir, {"/S0"}));
    ASSERT_TRUE(pty.wait_for_text("Enter filename to be CUT  : ", 1, 1));
    pty.type("parts.sdf\r");
    ASSERT_TRUE(pty.wait_for_text("Enter filename to be made : ", 2, 1));
    pty.type("parts.1\r");
    ASSERT_TRUE(pty.wait_for_text("Select: "));
    pty.type("D\r1\r6\r");  // delete the part numbers
    ASSERT_TRUE(pty.wait_for_text("press [ENTER]"));
    pty.press(Key::Enter);

    ASSERT_TRUE(pty.wait_for_text("Enter filename to be CUT  : parts.1", 1, 1));
    EXPECT_TRUE(pty.wait_for_text("{press ENTER to accept answer to be to: parts.1}", 2, 1));
    pty.press(Key::Enter);
    ASSERT_TRUE(pty.wait_for_text("Enter filename to be made : parts.2", 2, 1));
    pty.press(Key::Enter);
    ASSERT_TRUE(pty.wait_for_text("Steel hex bolt M6", 4, 1));
    std::string written;
    for (int i = 1; i <= 5; ++i) written += "Steel hex bolt M6\r\n";
    EXPECT_EQ(dir.read("parts.1"), written);
    pty.type("Q\r");
    ASSERT_TRUE(pty.wait_for_exit());
    EXPECT_EQ(pty.exit_code(), 0);
    EXPECT_TRUE(pty.terminal_restored());
}

TEST(EditorE2E, AMissingBatchInputGoesOnInteractively) {
    ScratchDir dir;
    PtySession pty(in(dir, {"NONE.SDF", "/T"}));
    ASSERT_TRUE(pty.wait_for_text("File does not exist. ", 15, 30));
    pty.type("x");  // ends the pause
    ASSERT_TRUE(pty.wait_for_text("\"V O R N - S D F\"", 10, 31));
    pty.press(Key::Esc);
    ASSERT_TRUE(pty.wait_for_text("Enter filename to be CUT  : " + placeholder, 1, 1));
    pty.press(Key::Enter);
    ASSERT_TRUE(pty.wait_for_exit());
    EXPECT_EQ(pty.exit_code(), 0);
    EXPECT_TRUE(pty.terminal_restored());
}

}  // namespace
