// The editor in a terminal that does not speak UTF-8: the screen in its character set with
// the nearest characters for what it lacks, and keys typed in it taken as the same letters.

#include <gtest/gtest.h>
#include <locale.h>

#include <string>

#include "support/pty_harness.h"

namespace {

using namespace vorn::e2e;

bool ascii_only(const std::string& bytes) {
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

TEST(CharsetE2E, InTheCLocaleTheScreenIsAsciiWithLinesBlocksAndArrows) {
    ScratchDir dir;
    std::string records = "abc\x82\xdb\r\n";
    for (int i = 0; i < 20; ++i) records += "another record\r\n";
    dir.write("IN.SDF", records);
    PtySession pty({.working_dir = dir.path(), .locale = "C", .utf8 = false});
    ASSERT_TRUE(pty.wait_for_text("V O R N - S D F", 10));
    // The title's double-line box.
    EXPECT_EQ(pty.text_at(9, 27, 26), "+" + std::string(24, '-') + "+");
    EXPECT_EQ(pty.cell(10, 27).ch, U'|');
    EXPECT_EQ(pty.cell(10, 52).ch, U'|');
    pty.press(Key::Esc);
    // The placeholder of shaded blocks.
    ASSERT_TRUE(pty.wait_for_text("Enter filename to be CUT  : ############", 1, 1));
    pty.type("IN.SDF\r");
    ASSERT_TRUE(pty.wait_for_text("Enter filename to be made : ", 2, 1));
    pty.type("OUT.1\r");
    ASSERT_TRUE(pty.wait_for_text("Select: "));
    EXPECT_EQ(pty.row_text(3), std::string(80, '-'));
    // The record's bytes: é has no ASCII form, the block becomes #, the row is filled with #.
    EXPECT_EQ(pty.text_at(4, 1, 3), "abc");
    EXPECT_EQ(pty.text_at(4, 5, 76), std::string(76, '#'));
    EXPECT_TRUE(pty.wait_for_text(" v Arrow  to view another", 7));
    pty.type("Q\r");
    ASSERT_TRUE(pty.wait_for_exit());
    EXPECT_EQ(pty.exit_code(), 0);
    EXPECT_TRUE(ascii_only(pty.output())) << "a byte the terminal cannot show";
}

TEST(CharsetE2E, InALatin1LocaleLettersShowAndAreTypedAsLatin1) {
    const locale_t latin1 = newlocale(LC_CTYPE_MASK, "en_US.ISO-8859-1", locale_t{});
    if (latin1 == locale_t{}) GTEST_SKIP() << "no Latin-1 locale here: `make deps` makes one";
    freelocale(latin1);
    ScratchDir dir;
    // A name with a letter beyond ASCII (on disk in UTF-8, as the program names files), and
    // records with code-page letters and a box line.
    std::string records = "Caf\x82 cr\x88me \xcd\r\n";
    for (int i = 0; i < 20; ++i) records += "another record\r\n";
    dir.write("CAF\xc3\x89.SDF", records);
    PtySession pty({.working_dir = dir.path(), .locale = "en_US.ISO-8859-1", .utf8 = false});
    ASSERT_TRUE(pty.wait_for_text("V O R N - S D F", 10));
    EXPECT_EQ(pty.text_at(9, 27, 3), "+--");
    pty.press(Key::Esc);
    ASSERT_TRUE(pty.wait_for_text("Enter filename to be CUT  : ", 1, 1));
    pty.type("CAF\xc9.SDF\r");  // É as a Latin-1 keyboard sends it
    ASSERT_TRUE(pty.wait_for_text("Enter filename to be made : ", 2, 1));
    pty.type("OUT.1\r");
    ASSERT_TRUE(pty.wait_for_text("Select: "));
    EXPECT_EQ(pty.text_at(4, 1, 12), "Caf\u00e9 cr\u00eame -");
    EXPECT_TRUE(pty.wait_for_text("CAF\u00c9.SDF", 1, 29));
    pty.type("Q\r");
    ASSERT_TRUE(pty.wait_for_exit());
    EXPECT_EQ(pty.exit_code(), 0);
    // Nothing but Latin-1 went out: no UTF-8 lead byte of a box line (0xe2) among them.
    EXPECT_EQ(pty.output().find('\xe2'), std::string::npos);
}

// A batch run's summary on such a terminal speaks its set too: a name's letter beyond ASCII
// never reaches it as UTF-8 bytes, which it would read as controls of the upper half.
TEST(CharsetE2E, ABatchSummaryOnAnAsciiTerminalIsAscii) {
    ScratchDir dir;
    dir.write("CAF\xc3\x89.SDF", "ABCDEF\r\n");
    PtySession pty({.args = {"CAF\xc3\x89.SDF", "/H2"},
                    .working_dir = dir.path(),
                    .locale = "C",
                    .utf8 = false});
    ASSERT_TRUE(pty.wait_for_exit());
    EXPECT_EQ(pty.exit_code(), 0);
    EXPECT_TRUE(pty.wait_for_text("Two files were made: CAF", 1, 1));
    EXPECT_TRUE(ascii_only(pty.output())) << "a byte the terminal cannot show";
    EXPECT_TRUE(dir.exists("CAF\xc3\x89.LEF"));
}

}  // namespace
