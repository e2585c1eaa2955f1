// The record viewer on the scripted console: header, record rows, rulers, status line, the
// estimate, and finding records by number.

#include "editor/viewer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/editor_fixture.h"

namespace vorn::testing {
namespace {

// Checks what the viewer draws on an 80-column scripted console and what it leaves in the shared
// `state`. A test first calls `input`, which writes IN.1 and sets the file names and length, and
// then either starts the viewer, seeks a record by number, or hands a record straight to the
// drawing through `show`. The helpers below build the expected rows independently of the viewer,
// and the tests compare them with the cells read back. Drawing starts at row 4 and takes two rows
// per 80 bytes, record slice and ruler, so most expected row numbers follow from the record's
// length.
constexpr char kDouble = static_cast<char>(205);
constexpr char kBlock = static_cast<char>(219);
// The three hints are nine characters each, padded with spaces, so the status line keeps its
// length whichever hint it carries.
const std::string kFirstHint = std::string(" ") + char(25) + " Arrow ";
const std::string kMiddleHint = std::string() + char(24) + char(25) + " Arrows";
const std::string kLastHint = std::string() + char(24) + "  Arrow ";

// A record whose bytes tell their position apart: a, b, c ... z, a, ...
std::string record_of(std::size_t length, char first = 'a') {
    std::string r;
    // The letters repeat every 26 bytes and 80 % 26 is 2, so neighbouring 80-byte slices start on
    // different letters: the first row on a, the second on c. A slice drawn from the wrong offset
    // therefore shows.
    for (std::size_t i = 0; i < length; ++i) r.push_back(static_cast<char>(first + i % 26));
    return r;
}

// The ruler row numbered k (from 1) of one drawing: the tens digit runs on across rows.
std::string ruler_row(int k) {
    std::string row;
    for (int g = 1; g <= 8; ++g) {
        row += "123456789";
        // Each row holds eight tens digits, so row 1 ends on 8 and row 2 goes on with (8 + 1) % 10
        // = 9, then 0.
        row += static_cast<char>('0' + ((k - 1) * 8 + g) % 10);
    }
    return row;
}

// `number` brings its own leading blank, as in " 1", while the size is printed without one.
std::string status_line(const std::string& number, int size, const std::string& hint) {
    return "       This record #" + number + " has " + std::to_string(size) + " bytes.  Use " +
           hint + " to view another   ";
}

// The status line stands from column 1 of its row; what follows it is not its own.
#define EXPECT_STATUS(r, expected)                      \
    do {                                                \
        const std::string line = (expected);            \
        EXPECT_EQ(row(r).substr(0, line.size()), line); \
    } while (0)

class ViewerTest : public EditorFixture {
  protected:
    // An input of these records (CR LF after each) and the names of the pass.
    void input(const std::vector<std::string>& records) {
        std::string bytes;
        // The two line-end bytes count towards `file_length`: a record of 98 bytes makes a file of
        // 100.
        for (const auto& r : records) bytes += r + "\r\n";
        write_file("IN.1", bytes);
        state.input_name = "IN.1";
        state.output_name = "OUT.2";
        state.file_length = static_cast<Number>(bytes.size());
    }
    bool normal(int r, int c) const { return cell(r, c).fg == 15 && cell(r, c).bg == 1; }
    bool reverse(int r, int c) const { return cell(r, c).fg == 1 && cell(r, c).bg == 15; }
    // Shows the record as the viewer does below the header separator.
    void show(const std::string& record) {
        // The text goes directly into the state, so what is drawn need not match IN.1.
        // `record_number` is not set here.
        state.record_text = record;
        state.arrow_hint = kFirstHint;
        console.locate(4, 1);
        show_record(editor);
    }
};

TEST_F(ViewerTest, StartDrawsHeaderFirstRecordAndMenuAndLeavesOnlyTheOutputOpen) {
    input({record_of(80), record_of(80, 'A'), "short"});
    files.open_read("IN.1", 1);  // as the dialog leaves it
    // No keys are scripted in this test, so the expected end is ScriptEnded, and the checks below
    // read the screen as it stood then.
    EXPECT_EQ(run([&] { start_viewer(editor); }), Outcome::ScriptEnded);

    EXPECT_EQ(at(1, 51, 30), "\"V O R N - S D F\"  Version 2.0");
    EXPECT_EQ(at(2, 51, 1), " ");
    for (int c = 51; c <= 80; ++c) {
        EXPECT_TRUE(reverse(1, c)) << c;
        EXPECT_TRUE(reverse(2, c)) << c;
    }
    EXPECT_EQ(row(3), std::string(80, kDouble));
    EXPECT_TRUE(normal(3, 1));
    EXPECT_EQ(row(4), record_of(80));
    EXPECT_TRUE(reverse(4, 1) && reverse(4, 80));
    EXPECT_EQ(row(5), ruler_row(1));
    EXPECT_EQ(row(6), std::string(80, kDouble));
    EXPECT_STATUS(7, status_line(" 1", 80, kFirstHint));
    EXPECT_EQ(row(8), std::string(80, ' '));
    EXPECT_EQ(row(9).substr(0, 8), "Delete, ");  // the menu follows

    // Starting on record 1 is silent, whereas seeking record 1 gives a tone, as the Seek cases
    // below expect.
    EXPECT_TRUE(device.tones.empty());
    EXPECT_EQ(state.record_number, 1);
    EXPECT_EQ(state.arrow_hint, kFirstHint);
    EXPECT_EQ(state.record_size, 80);
    EXPECT_TRUE(exists("OUT.2"));
    EXPECT_EQ(read_file("OUT.2"), "");
    EXPECT_EQ(open_files.count(), 1u);  // the output stays open for the engine
}

TEST_F(ViewerTest, OutputThatCannotBeOpenedIsAFailure) {
    input({record_of(80)});
    state.output_name = "NO/SUCH/DIR.2";
    try {
        start_viewer(editor);
        // Reached when the start returns normally; without it the test would pass although nothing
        // was thrown.
        FAIL() << "no failure";
    } catch (const RunFailure& failure) {
        EXPECT_EQ(failure.code, 76);
    }
}

TEST_F(ViewerTest, StatusLineColoursAndHint) {
    input({record_of(10)});
    show(record_of(10));
    for (int c = 1; c <= 5; ++c) EXPECT_TRUE(normal(7, c)) << c;
    // With number " 1", size 10 and a nine-character hint the line is 70 characters long. Its
    // first five blanks keep the normal colours, so reverse runs from column 6 to 70.
    for (int c = 6; c <= 70; ++c) EXPECT_TRUE(reverse(7, c)) << c;
    EXPECT_TRUE(normal(8, 1));
    // One slice fills row 4, then come the ruler on 5, separator on 6, status on 7 and a blank row
    // on 8, which leaves the cursor on 9 for the menu.
    EXPECT_EQ(console.cursor_row(), 9);
    EXPECT_EQ(console.cursor_col(), 1);
}

TEST_F(ViewerTest, RulerGivesUnitsAndTensDigitsInTheirColours) {
    input({record_of(10)});
    show(record_of(10));
    for (int c = 1; c <= 80; ++c) {
        if (c % 10 == 0)
            EXPECT_TRUE(reverse(5, c)) << c;
        else
            EXPECT_TRUE(normal(5, c)) << c;
    }
    EXPECT_EQ(state.ruler_digit, 8);  // the last digit drawn
}

// `record_rows` is the length divided by 80, rounded up: 80 gives 1, 81 gives 2, and 0 gives no
// row at all.
struct RowsCase {
    std::size_t length;
    int record_rows;
};

class ViewerRows : public ViewerTest, public ::testing::WithParamInterface<RowsCase> {};

TEST_P(ViewerRows, SlicesPaddedWithBlocksEachUnderItsRuler) {
    const auto [length, record_rows] = GetParam();
    const std::string record = record_of(length);
    input({record});
    show(record);
    std::string shown = record;
    // Fills the last slice up to a full row. For length 0 the string stays empty and the loop is
    // skipped.
    shown.resize(record_rows * 80, kBlock);
    for (int k = 0; k < record_rows; ++k) {
        EXPECT_EQ(row(4 + 2 * k), shown.substr(80 * k, 80)) << "slice " << k + 1;
        EXPECT_TRUE(reverse(4 + 2 * k, 80));
        EXPECT_EQ(row(5 + 2 * k), ruler_row(k + 1)) << "ruler " << k + 1;
    }
    // For 401 bytes there are 6 slices, so the separator is expected on row 16 and the status on
    // 17, still without scrolling.
    const int after = 4 + 2 * record_rows;
    EXPECT_EQ(row(after), std::string(80, kDouble));
    EXPECT_STATUS(after + 1, status_line(" 1", static_cast<int>(length), kFirstHint));
    EXPECT_EQ(state.record_size, static_cast<Number>(length));
}

INSTANTIATE_TEST_SUITE_P(Lengths, ViewerRows,
                         ::testing::Values(RowsCase{0, 0}, RowsCase{1, 1}, RowsCase{80, 1},
                                           RowsCase{81, 2}, RowsCase{160, 2}, RowsCase{400, 5},
                                           RowsCase{401, 6}));

TEST_F(ViewerTest, EightyOneBytesLeaveOneByteAndSeventyNineBlocks) {
    input({record_of(81)});
    show(record_of(81));
    EXPECT_EQ(row(6), "c" + std::string(79, kBlock));
    EXPECT_EQ(at(7, 10, 1), "9");  // byte 90
    EXPECT_EQ(at(7, 20, 1), "0");  // byte 100
}

TEST_F(ViewerTest, LongestRecordScrollsTheScreenAndEndsOnRow24) {
    const std::string record = record_of(32766);  // 410 rows of 80
    input({record});
    show(record);
    // The drawing scrolled rows 1 to 24; it ends with the blank row on row 23 and the cursor
    // on row 24, where the menu goes.
    EXPECT_EQ(console.cursor_row(), 24);
    EXPECT_EQ(row(23), std::string(80, ' '));
    EXPECT_STATUS(22, status_line(" 1", 32766, kFirstHint));
    EXPECT_EQ(row(21), std::string(80, kDouble));
    EXPECT_EQ(row(20), ruler_row(410));
    // 409 full rows take 32720 bytes, leaving 46 for the last row, which is filled with 34 blocks.
    std::string last = record.substr(409 * 80);
    last.resize(80, kBlock);
    EXPECT_EQ(row(19), last);
    EXPECT_EQ(row(18), ruler_row(409));
    EXPECT_EQ(row(25), std::string(80, ' '));  // row 25 never scrolls
}

TEST_F(ViewerTest, ControlBytesOfARecordAreCellsNotLineEnds) {
    const std::string record = std::string("a\n\rb") + char(7) + char(9) + "c";
    input({"x"});
    show(record);
    EXPECT_EQ(at(4, 1, 7), record);
    EXPECT_EQ(row(5), ruler_row(1));
}

TEST_F(ViewerTest, EstimateFromFileLengthAndTheRecordShown) {
    input({record_of(98)});
    // Replaces the real length to get round numbers: 10000 / (98 + 2) is 100 records, and for the
    // 48-byte record below 10000 / (48 + 2) is 200. The line end has to be counted in the divisor.
    state.file_length = 10000;
    show(record_of(98));
    EXPECT_EQ(state.estimated_records, 100);
    EXPECT_EQ(state.block_every, 3);
    EXPECT_EQ(state.blocks_left, 50);

    // A half-used value, to show that the next drawing sets it back to 50 and does not carry on
    // from 7.
    state.blocks_left = 7;
    state.record_text = record_of(48);
    console.locate(4, 1);
    show_record(editor);
    EXPECT_EQ(state.estimated_records, 200);
    EXPECT_EQ(state.block_every, 5);
    EXPECT_EQ(state.blocks_left, 50);
}

// `wanted` goes into `record_number` before the seek; the other fields are what must be found
// afterwards. `number_after` differs from `wanted` when the seek corrects a number past the end.
struct SeekCase {
    Number wanted;
    std::string record;
    Number number_after;
    std::string hint;
    std::vector<ToneRecord> tones;
};

class Seek : public ViewerTest, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(Seek, FindsTheRecordWithItsStateHintAndTones) {
    const SeekCase& c = GetParam();
    input({"one", "two", "three"});
    files.open_append("OUT.2", 1);
    state.record_number = c.wanted;
    seek_record(editor);
    EXPECT_EQ(state.record_text, c.record);
    EXPECT_EQ(state.record_number, c.number_after);
    EXPECT_EQ(state.arrow_hint, c.hint);
    EXPECT_EQ(device.tones, c.tones);
    EXPECT_EQ(open_files.count(), 0u);  // every file closed, the output included
}

// Whole numbers past the end, 4 and 1000, come back as 3 with one tone. Fractions equal no record
// count: 0.5 stops at the first record and 2.5 at the third, the number stays as it was, and two
// tones sound.
INSTANTIATE_TEST_SUITE_P(
    States, Seek,
    ::testing::Values(SeekCase{1, "one", 1, kFirstHint, {{300, 1}}},
                      SeekCase{2, "two", 2, kMiddleHint, {}},
                      SeekCase{3, "three", 3, kMiddleHint, {}},  // the last, found by count
                      SeekCase{4, "three", 3, kLastHint, {{100, 1}}},
                      SeekCase{1000, "three", 3, kLastHint, {{100, 1}}},
                      SeekCase{2.5f, "three", 2.5f, kLastHint, {{100, 1}, {100, 1}}},
                      SeekCase{0.5f, "one", 0.5f, kLastHint, {{100, 1}, {100, 1}}}));

TEST_F(ViewerTest, SeekOnAMissingInputFailsAsFileNotFound) {
    input({"one"});
    // Removed after `input` has set the names, so the state still points to a file that no longer
    // exists.
    std::filesystem::remove("IN.1");
    try {
        seek_record(editor);
        FAIL() << "no failure";
    } catch (const RunFailure& failure) {
        EXPECT_EQ(failure.code, code::file_not_found);
        // The code alone is not enough: the place must also differ from the two places belonging
        // to the dialog.
        EXPECT_NE(failure.location, where::dialog_open_input);
        EXPECT_NE(failure.location, where::dialog_probe_output);
    }
}

TEST_F(ViewerTest, SeekOnAFileWithoutRecordsStopsAtZero) {
    // Byte 26 ends the file for the reader, so the file has a byte in it but no record.
    write_file("IN.1", "\x1a");
    state.input_name = "IN.1";
    state.record_text = "kept";
    state.record_number = 2;
    seek_record(editor);
    EXPECT_EQ(state.record_number, 0);
    EXPECT_EQ(state.arrow_hint, kLastHint);
    EXPECT_EQ(state.record_text, "kept");
}

TEST_F(ViewerTest, RedrawGoesOverTheOldRecordWithoutClearing) {
    input({record_of(400), "short", record_of(81)});
    show(record_of(400));
    // Slices stand on every second row from 4, so the fifth is on row 12, well below what the
    // five-byte record will draw.
    const std::string old_row12 = row(12);  // the fifth slice of the first record
    state.record_number = 2;
    seek_and_redraw(editor);

    EXPECT_EQ(row(3), std::string(80, kDouble));
    EXPECT_EQ(row(4), "short" + std::string(75, kBlock));
    EXPECT_EQ(row(5), ruler_row(1));  // the ruler starts again from the first tens digit
    EXPECT_EQ(row(6), std::string(80, kDouble));
    EXPECT_STATUS(7, status_line(" 2", 5, kMiddleHint));
    // Still there because the shorter drawing ends above it and nothing is cleared.
    EXPECT_EQ(row(12), old_row12);
    EXPECT_EQ(state.record_size, 5);
    EXPECT_TRUE(device.tones.empty());
}

TEST_F(ViewerTest, EmptyRecordPutsTheSeparatorRightBelowTheHeader) {
    // The file begins with a bare line end, which counts as a first record of no bytes, not as the
    // end of the input.
    input({"", "x"});
    files.open_read("IN.1", 1);
    EXPECT_EQ(run([&] { start_viewer(editor); }), Outcome::ScriptEnded);
    EXPECT_EQ(row(3), std::string(80, kDouble));
    // No slice and no ruler are drawn, so the record's own separator lands on row 4, directly
    // under the header's on row 3.
    EXPECT_EQ(row(4), std::string(80, kDouble));
    EXPECT_STATUS(5, status_line(" 1", 0, kFirstHint));
    EXPECT_EQ(state.record_size, 0);
}

}  // namespace
}  // namespace vorn::testing
