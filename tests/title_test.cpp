/*
 * Plays the title demonstration with keys queued beforehand and then compares the screen, the keys
 * left over and the device's clock with what is expected. The demonstration is a row of pictures
 * with a wait after each: ESC or ENTER at a wait stops it, another key only cuts that wait short,
 * and with no key the wait lasts its full pause. A test reaches a given picture by queueing one
 * harmless key for each wait before it, so keys must be typed before show_title runs. Smaller
 * tests check draw_box and demo_wait by themselves.
 */
#include "editor/title.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/editor_fixture.h"

namespace vorn::testing {
namespace {

// Seventeen characters with the quotes, which is the length expect_box reads from column 31.
const std::string title_line = "\"V O R N - S D F\"";

class TitleTest : public EditorFixture {
  protected:
    // Keys that end the first `n` waits early without stopping the demonstration.
    void speed_up(int n) {
        // One key is used up per wait, so the next key queued after these is read at wait n + 1.
        for (int i = 0; i < n; ++i) device.type("x");
    }
    // The frame covers columns 27 to 52 and rows 9 to 15: a corner, 24 line characters and a
    // corner make 26 cells. Inside it, columns 28 to 51 change from picture to picture, except for
    // the title line in row 10.
    void expect_box() {
        EXPECT_EQ(at(9, 27, 26), "\xC9" + std::string(24, '\xCD') + "\xBB");
        for (int r = 10; r <= 14; ++r) {
            EXPECT_EQ(at(r, 27, 1), "\xBA") << "row " << r;
            EXPECT_EQ(at(r, 52, 1), "\xBA") << "row " << r;
        }
        EXPECT_EQ(at(15, 27, 26), "\xC8" + std::string(24, '\xCD') + "\xBC");
        EXPECT_EQ(at(10, 31, 17), title_line);
    }
};

// The X background shows both what the box must blank and what it must leave alone. Top 2, left 3,
// inside width 4 and inside height 2 put the frame in columns 3 to 8 and rows 2 to 5, so rows 1
// and 6 and the X cells at either side have to survive.
TEST_F(TitleTest, BoxIsDoubleLinedWithItsInsideBlanked) {
    console.clear_screen();
    for (int r = 1; r <= 6; ++r) {
        console.locate(r, 1);
        console.print_text(std::string(20, 'X'));
    }
    draw_box(console, 2, 3, 4, 2);
    EXPECT_EQ(row(1).substr(0, 20), std::string(20, 'X'));
    EXPECT_TRUE(shows(2, 1, "XX\xC9\xCD\xCD\xCD\xCD\xBBXX"));
    EXPECT_TRUE(shows(3, 1, "XX\xBA    \xBAXX"));
    EXPECT_TRUE(shows(4, 1, "XX\xBA    \xBAXX"));
    EXPECT_TRUE(shows(5, 1, "XX\xC8\xCD\xCD\xCD\xCD\xBCXX"));
    EXPECT_EQ(row(6).substr(0, 20), std::string(20, 'X'));
    EXPECT_FALSE(console.screen().cursor_visible());
}

TEST_F(TitleTest, DemonstrationRunsToItsEndWithCreditAndClosingPause) {
    console.clear_screen();
    // The clock is read before the run because only the difference counts: 57 waits and one pause
    // of 2 seconds make 116.
    const double started = device.clock_;
    ASSERT_EQ(run([&] { show_title(editor); }), Outcome::Returned);
    expect_box();
    // 57 waits and the closing pause, 2 seconds each.
    EXPECT_GE(device.clock_ - started, 58 * 2.0);
    // The upper bound lies one wait higher, at 118 seconds, so an extra wait fails the test while
    // small additions to the clock do not.
    EXPECT_LT(device.clock_ - started, 59 * 2.0);
    EXPECT_TRUE(shows(12, 28, "    ---- v 2.0 ----     "));
    EXPECT_EQ(at(13, 28, 24), std::string(24, ' '));
    EXPECT_EQ(at(14, 28, 24), " " + std::string("  (c) the VORN authors") + " ");
    EXPECT_EQ(at(11, 28, 24), std::string(24, ' '));
    EXPECT_TRUE(shows(23, 23, "Press [ESC] or [ENTER] to end DEMO"));
    EXPECT_TRUE(shows(24, 25, "Press Any Other to Speed it up"));
    // The flag is set after a full run and after a stopped one alike, as the tests with ESC and
    // ENTER also expect.
    EXPECT_EQ(state.intro_done, 1);
    EXPECT_EQ(console.cursor_col(), 1);
    EXPECT_EQ(console.cursor_row(), 15);
    EXPECT_TRUE(device.tones.empty());
}

// What stands on the screen at the wait of a picture: ESC there stops the demonstration
// right after that picture's writes.
struct PictureCase {
    // Counted from 1, and equal to the number of the wait at which ESC is read.
    int picture;
    int row;
    int col;
    std::string text;
};

// Takes the helpers and the fresh editor from TitleTest and adds only the parameter, so the cases
// share one test body.
class TitlePictureTest : public TitleTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(TitlePictureTest, EscAtAWaitShowsThatPictureAndStops) {
    const PictureCase& c = GetParam();
    console.clear_screen();
    // For picture 16, fifteen keys end waits 1 to 15 and the ESC is met at wait 16; for picture 1
    // no key goes ahead of it.
    speed_up(c.picture - 1);
    device.type("\x1b");
    device.type("Z");  // must not be read: the demonstration has stopped
    ASSERT_EQ(run([&] { show_title(editor); }), Outcome::Returned);
    expect_box();
    EXPECT_EQ(at(c.row, c.col, c.text.size()), c.text);
    // Exactly the Z is left. Zero would mean that reading went on after ESC, and more would mean
    // that the demonstration stopped at an earlier picture.
    EXPECT_EQ(device.keys_left(), 1u);
    EXPECT_EQ(state.intro_done, 1);
    EXPECT_EQ(console.cursor_col(), 1);
    // No credit line: row 14 holds what the picture left there.
    EXPECT_NE(at(14, 29, 22), "  (c) the VORN authors");
}

// A picture listed twice is checked in two rows. In pictures 16 and 18 the moved "1" can be
// followed: at 16 it stands in row 13, column 42, under the gap it left in row 12; at 18 row 13 is
// blank again and the "1" is in row 12, column 37, between C and D.
INSTANTIATE_TEST_SUITE_P(Pictures, TitlePictureTest,
                         ::testing::Values(PictureCase{1, 12, 34, "ABCDEFG123"},
                                           PictureCase{1, 14, 28, std::string(24, ' ')},
                                           PictureCase{4, 12, 29, "      .......123      "},
                                           PictureCase{10, 14, 29, " One record, 10 chrs "},
                                           PictureCase{13, 14, 29, "Now we VORN up an SDF"},
                                           PictureCase{16, 13, 34, "        1  "},
                                           PictureCase{16, 12, 34, "ABC DEFG 23"},
                                           PictureCase{18, 13, 34, std::string(11, ' ')},
                                           PictureCase{18, 12, 34, "ABC1DEFG 23"},
                                           PictureCase{29, 12, 29, "     ABC   123DEFG->  "},
                                           PictureCase{50, 12, 29, "  111ABC000DEFG       "},
                                           PictureCase{50, 14, 29, "<-pad record at left  "},
                                           PictureCase{54, 13, 29, "that are described in "},
                                           PictureCase{54, 14, 29, "the DOC file for you. "},
                                           PictureCase{55, 12, 28, std::string(24, ' ')},
                                           PictureCase{57, 12, 28, "    ---- v 2.0 ----     "}));

TEST_F(TitleTest, EnterStopsLikeEsc) {
    console.clear_screen();
    // Two keys bring the ENTER to the third wait, so row 14 must show the third picture's text.
    speed_up(2);
    device.type("\r");
    ASSERT_EQ(run([&] { show_title(editor); }), Outcome::Returned);
    EXPECT_TRUE(shows(14, 29, "    for the DEMO      "));
    EXPECT_EQ(state.intro_done, 1);
}

TEST_F(TitleTest, OtherKeysOnlyEndTheirWaitAndAreUsedUp) {
    console.clear_screen();
    const double started = device.clock_;
    device.type("a7");
    device.press_ext(scan::down);
    device.press(KeyCode::extended(28));  // an extended key whose code is not ENTER's
    ASSERT_EQ(run([&] { show_title(editor); }), Outcome::Returned);
    EXPECT_EQ(device.keys_left(), 0u);
    // Four waits ended at once; the other 53 and the closing pause took their 2 seconds.
    EXPECT_GE(device.clock_ - started, 54 * 2.0);
    EXPECT_LT(device.clock_ - started, 55 * 2.0);
    EXPECT_TRUE(shows(14, 29, "  (c) the VORN authors"));
}

// A pause of zero must not skip the look at the keyboard: the queued ESC still stops the
// demonstration at its first picture, with no credit in row 14.
TEST_F(TitleTest, ZeroPauseStillTakesAKeyTypedAhead) {
    state.pause_seconds = 0;
    console.clear_screen();
    device.type("\x1b");
    ASSERT_EQ(run([&] { show_title(editor); }), Outcome::Returned);
    EXPECT_EQ(at(14, 28, 24), std::string(24, ' '));
    EXPECT_TRUE(shows(12, 34, "ABCDEFG123"));
    EXPECT_EQ(state.intro_done, 1);
}

// The calls depend on the order of the queue: ESC and ENTER give false, then the letter and the
// arrow key give true. The fifth call finds the queue empty and gives true as well, so running out
// of time means going on.
TEST_F(TitleTest, DemoWaitTellsStopFromGoOn) {
    device.type("\x1b\rq");
    device.press_ext(scan::left);
    EXPECT_FALSE(demo_wait(editor));
    EXPECT_FALSE(demo_wait(editor));
    EXPECT_TRUE(demo_wait(editor));
    EXPECT_TRUE(demo_wait(editor));
    EXPECT_TRUE(demo_wait(editor));  // the time ran out
}

}  // namespace
}  // namespace vorn::testing
