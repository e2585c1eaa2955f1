/*
 * Checks the filter that sorts the records of one file into a .MET file, for those with the wanted
 * data in a byte range, and a .FAL file for the rest. The fixture fills the shared editor state,
 * split_records reads it, writes both files and prints a symbol per record, and report_split turns
 * the returned counts into the closing text and deletes a file left empty. The later tests drive
 * run_filter instead, which asks for the data, the mode and the range; their keys are queued
 * before the call. Results are read from the files, the state and the screen rows.
 */
#include "editor/filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "foundation/work_crew.h"
#include "support/editor_fixture.h"
#include "support/screen_text.h"
#include "support/scripted_device.h"

namespace vorn {
namespace {

using testing::EditorFixture;

class FilterTest : public EditorFixture {
  protected:
    void prepare(const std::string& input) {
        write_file("IN.SDF", input);
        // The output chosen beforehand exists before the filter starts, so the tests of a whole
        // run can tell that it is gone afterwards. Its name up to the dot is what PARTS.MET and
        // PARTS.FAL are made from.
        make_output("PARTS.2");
        state.operation = OperationKind::Filter;
        state.input_name = "IN.SDF";
        state.output_name = "PARTS.2";
        // Set without regard to the input's real length. An end of 11, one above this size, is
        // refused in a later test, while an end of 5 is taken for a record of two bytes.
        state.record_size = 10;
        state.pause_seconds = 0;
    }
    // Sets the range the data exactly fills, both ends counted from 1 and included: AB at 3 gives
    // 3 + 2 - 1 = 4, so bytes 3 to 4.
    void specific(const std::string& data, Number start) {
        state.filter_data = data;
        state.filter_specific = 1;
        state.start_position = start;
        state.end_position = start + static_cast<Number>(data.size()) - 1;
    }
    // Returns the first screen row that begins with the text, counted from 1, so 0 is free to mean
    // that there is none; callers check for a result above 0.
    int row_starting(const std::string& start) {
        for (int r = 1; r <= 25; ++r)
            if (row(r).rfind(start, 0) == 0) return r;
        return 0;
    }
};

// ABAB has AB in bytes 3 to 4 as well, yet it is expected among the rest: its first AB stands at
// byte 1. A change to the search must keep this.
TEST_F(FilterTest, SplitWritesBothFilesWithASymbolPerRecord) {
    prepare("xxABxx\r\nABAB\r\nzzzz\r\n");
    specific("AB", 3);
    console.locate(10, 1);
    FilterSplit split = split_records(editor);
    EXPECT_EQ(split.met_records, 1u);
    EXPECT_EQ(split.fal_records, 2u);
    EXPECT_EQ(state.met_name, "PARTS.MET");
    EXPECT_EQ(state.fal_name, "PARTS.FAL");
    EXPECT_EQ(read_file("PARTS.MET"), "xxABxx\r\n");
    EXPECT_EQ(read_file("PARTS.FAL"), "ABAB\r\nzzzz\r\n");
    // The split closes its files before it returns, so that the report can delete them.
    EXPECT_EQ(open_files.count(), 0u);

    // With the cursor at row 10, the legend takes rows 11 and 13 with a blank row between, and the
    // symbols start at row 14.
    EXPECT_EQ(row(11).substr(0, 57),
              "The symbol, \"\xFA\", will indicate records without your data.");
    EXPECT_EQ(row(12), std::string(80, ' '));
    EXPECT_EQ(row(13).substr(0, 54), "The symbol, \"\xFE\", will indicate records WITH your data.");
    // One symbol per record in input order, with Finished right behind them on the same row. The
    // literal is cut there because the F would otherwise join the hex escape.
    EXPECT_EQ(row(14).substr(0, 12),
              "\xFE\xFA\xFA"
              "Finished ");
}

// 170 symbols fill two rows of 80 and leave 10 on a third, where Finished follows them.
TEST_F(FilterTest, SymbolsWrapLikeText) {
    std::string input;
    for (int i = 0; i < 170; ++i) input += (i % 2 ? "AB\r\n" : "xx\r\n");
    prepare(input);
    specific("AB", 1);
    console.locate(10, 1);
    split_records(editor);
    std::string pairs;
    for (int i = 0; i < 40; ++i) pairs += "\xFA\xFE";
    EXPECT_EQ(row(14), pairs);
    EXPECT_EQ(row(15), pairs);
    EXPECT_EQ(row(16).substr(0, 18),
              "\xFA\xFE\xFA\xFE\xFA\xFE\xFA\xFE\xFA\xFE"
              "Finished");
}

// A device that keeps every text the console tells it of, as a batch run's device hears it.
struct TextsHeard : ScriptedDevice {
    void text_written(std::string_view text, bool starts_row_if_long) override {
        texts.emplace_back(text);
        EXPECT_TRUE(starts_row_if_long);
    }
    std::vector<std::string> texts;
};

// Rows held back, and those scrolled off, in several batches, the last of whole rows or with
// an odd row: the screen ends as if every symbol had been printed on its own, and the device
// hears every row. Long records are handed over after fewer rows.
TEST_F(FilterTest, ManyRowsShowAsIfEachSymbolWerePrinted) {
    // The short records make 156000 symbols, exactly 1950 rows; the long ones make 4837, which is
    // 60 rows and 37 symbols over.
    struct Shape {
        std::size_t length;
        int records;
    };
    // The crew settings are global, so a destructor puts the defaults back even when an assertion
    // leaves the test early.
    struct Restore {
        ~Restore() { g_crew_settings = CrewSettings{}; }
    } restore;
    // Record by record, and a block at a time (on the program's thread or on workers), whose
    // answers come a block at a time.
    for (const int workers : {-1, 0, 2})
        for (const Shape shape : {Shape{2, 960 * 80 * 2 + 80 * 30}, Shape{2000, 80 * 60 + 37}}) {
            SCOPED_TRACE(::testing::Message() << shape.length << ", " << workers << " workers");
            g_crew_settings = CrewSettings{};
            // The value -1 keeps the default settings, so the first round runs as an untouched
            // program would.
            if (workers >= 0) g_crew_settings = {workers, 0, 512, SIZE_MAX};
            // The same seed in each round gives every crew the same records for a shape, so a
            // difference can only come from how they were handled.
            std::mt19937 random(3);
            std::string input, symbols;
            for (int i = 0; i < shape.records; ++i) {
                const bool held = random() % 3 == 0;
                input += (held ? "AB" : "xx") + std::string(shape.length - 2, 'y') + "\r\n";
                symbols += held ? '\xFE' : '\xFA';
            }
            prepare(input);
            specific("AB", 1);
            console.clear_screen();
            TextsHeard heard;
            console.set_device(heard);
            split_records(editor);

            // The reference screen needs no legend: even the smaller shape prints 61 rows, so the
            // legend has long scrolled off the real one.
            Screen one_by_one;
            for (const char symbol : symbols) one_by_one.print_text(std::string_view(&symbol, 1));
            one_by_one.print_line("Finished");
            for (int r = 1; r <= Screen::scrolling_rows; ++r)
                EXPECT_EQ(row(r), row_text(one_by_one, r)) << "row " << r;

            // The device has also heard the legend, so the comparison starts behind its last text.
            // From there it expects one text per row, a shorter one for the 37 symbols left over,
            // and Finished as a text of its own.
            const auto legend = std::find(heard.texts.begin(), heard.texts.end(),
                                          ", will indicate records WITH your data.");
            ASSERT_NE(legend, heard.texts.end());
            std::vector<std::string> rows;
            for (std::size_t at = 0; at < symbols.size(); at += Screen::cols)
                rows.push_back(symbols.substr(at, Screen::cols));
            rows.push_back("Finished");
            EXPECT_EQ(
                std::vector<std::string>(legend + 1, legend + 1 + static_cast<long>(rows.size())),
                rows);
            // The listening device ends with this round, so the console must be handed back to the
            // fixture's device first.
            console.set_device(device);
        }
}

TEST_F(FilterTest, ReportOfASplit) {
    prepare("xxABxx\r\nABAB\r\nzzzz\r\n");
    specific("AB", 3);
    FilterSplit split = split_records(editor);
    EXPECT_EQ(run([&] { report_split(editor, split); }), Outcome::ProgramEnded);
    const std::vector<std::string> rows = {
        "The file: \"IN.SDF\" was tested for DATA: \"AB\"",
        "The DATA was to be in the position, bytes 3 to 4",
        "There were 1 records found.",
        "They are in file: \"PARTS.MET\"",
        "",
        "The file: \"PARTS.FAL\" contains the rest of the records.",
        " and it has 2 records in it.",
        "",
        "Both files have a total of 3 records.",
        "",
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::string text = row(static_cast<int>(i) + 1);
        // Screen rows are padded with blanks. On a row of blanks the search returns npos, which
        // plus 1 is 0, so the whole text goes and an empty expected row matches.
        text.erase(text.find_last_not_of(' ') + 1);
        EXPECT_EQ(text, rows[i]) << "row " << i + 1;
    }
    EXPECT_TRUE(exists("PARTS.MET"));
    EXPECT_TRUE(exists("PARTS.FAL"));
}

// No record means no symbol, so Finished stands alone where the symbols would start, four rows
// below the cursor's row 5.
TEST_F(FilterTest, AnEmptyInputDeletesBothFiles) {
    prepare("");
    specific("AB", 3);
    console.locate(5, 1);
    FilterSplit split = split_records(editor);
    EXPECT_EQ(row(9).substr(0, 9), "Finished ");  // right below the legend
    run([&] { report_split(editor, split); });
    EXPECT_FALSE(exists("PARTS.MET"));
    EXPECT_FALSE(exists("PARTS.FAL"));
    EXPECT_EQ(row(3).substr(0, 43), "The file: \"PARTS.MET\" was deleted for you. ");
    EXPECT_EQ(row(4).substr(0, 26), " It had NO records in it. ");
    EXPECT_EQ(row(6).substr(0, 43), "The file: \"PARTS.FAL\" was deleted for you. ");
    EXPECT_EQ(row(9).substr(0, 37), "Both files have a total of 0 records.");
}

// Both records match, so the .FAL file gets nothing but already holds old records; fal_held is
// what separates this from the empty file that is deleted. New matches go behind the old ones, and
// the total of 2 counts this run alone.
TEST_F(FilterTest, FilesOfAnEarlierFilterKeepTheirRecords) {
    prepare("xxABxx\r\nAB\r\n");
    write_file("PARTS.MET", "old met\r\n");
    write_file("PARTS.FAL", "old fal\r\n");
    state.filter_data = "AB";
    state.filter_specific = 0;
    state.start_position = 1;
    state.end_position = 6;
    FilterSplit split = split_records(editor);
    EXPECT_TRUE(split.fal_held);
    run([&] { report_split(editor, split); });
    EXPECT_EQ(read_file("PARTS.MET"), "old met\r\nxxABxx\r\nAB\r\n");
    EXPECT_EQ(read_file("PARTS.FAL"), "old fal\r\n");
    int r = row_starting("The file: \"PARTS.FAL\" got NO records this time.");
    ASSERT_GT(r, 0);
    EXPECT_EQ(row(r + 1).substr(0, 37), " It keeps the records it had before. ");
    EXPECT_GT(row_starting("Both files have a total of 2 records."), 0);
}

// ---------------------------------------------------------------- the questions

TEST_F(FilterTest, WholeRunInTheSpecificMode) {
    // The specific mode asks for no end: the run works it out as 3 + 2 - 1 = 4 from the start and
    // the length of the data.
    prepare("xxABxx\r\nABAB\r\n");
    device.type("AB\r");
    device.type("s\r");
    device.type("3\r");
    EXPECT_EQ(run([&] { run_filter(editor); }), Outcome::ProgramEnded);
    EXPECT_EQ(exit_status, 0);
    EXPECT_FALSE(exists("PARTS.2"));
    EXPECT_EQ(read_file("PARTS.MET"), "xxABxx\r\n");
    EXPECT_EQ(read_file("PARTS.FAL"), "ABAB\r\n");
    EXPECT_EQ(state.filter_specific, 1);
    EXPECT_EQ(state.end_position, 4);
    EXPECT_GT(row_starting("The DATA was to be in the position, bytes 3 to 4"), 0);
}

// The data must lie wholly inside the range: for 1 to 6, the AB at bytes 5 to 6 is found and the
// one at 6 to 7 is not.
TEST_F(FilterTest, AnImpossibleRangeIsAskedAgain) {
    prepare("xxxxAB\r\nxxxxxAB\r\n");
    device.type("AB\r");
    device.type("\r");       // anywhere
    device.type("3\r1\r");   // end below the start
    device.type("1\r11\r");  // end beyond the record on show
    device.type("1\r6\r");
    EXPECT_EQ(run([&] { run_filter(editor); }), Outcome::ProgramEnded);
    EXPECT_EQ(state.filter_specific, 0);
    EXPECT_EQ(read_file("PARTS.MET"), "xxxxAB\r\n");
    EXPECT_EQ(read_file("PARTS.FAL"), "xxxxxAB\r\n");
    int impossible = 0;
    // Each refused range sounds this tone once. The comparison binds tighter than the addition, so
    // a matching tone adds 1.
    for (const ToneRecord& t : device.tones) impossible += t == ToneRecord{1000, 1};
    EXPECT_EQ(impossible, 2);
    EXPECT_GT(row_starting("The DATA was to be anywhere between bytes 1 to 6"), 0);
}

TEST_F(FilterTest, ModeAnswersOtherThanSMeanAnywhere) {
    for (const char* answer : {"S", "s", "Specific", "A", ""}) {
        prepare("AB\r\n");
        // The record matches in both modes, so the last round left a .MET file; without this, the
        // next round would add to it.
        std::remove("PARTS.MET");
        device.type("AB\r");
        device.type(std::string(answer) + "\r");
        device.type("1\r5\r");  // in the specific mode the pauses take the end answer
        run([&] { run_filter(editor); });
        const bool specific = std::string(answer) == "S" || std::string(answer) == "s";
        EXPECT_EQ(state.filter_specific, specific ? 1 : 0) << answer;
        // The specific mode ignores the typed 5 and gets 1 + 2 - 1 = 2. The unused keys are then
        // drained so that they don't answer the next round's questions.
        EXPECT_EQ(state.end_position, specific ? 2 : 5) << answer;
        while (device.keys_left()) device.poll_key();
    }
}

TEST_F(FilterTest, StartZeroEnds) {
    prepare("AB\r\n");
    device.type("AB\rs\r0\r");
    EXPECT_EQ(run([&] { run_filter(editor); }), Outcome::ProgramEnded);
    EXPECT_FALSE(exists("PARTS.2"));
    EXPECT_FALSE(exists("PARTS.MET"));
    EXPECT_GT(row_starting("ended...."), 0);
}

// The empty second answer picks the anywhere mode, so an end is asked for and the 0 answers that
// question, not the start.
TEST_F(FilterTest, EndZeroQuits) {
    prepare("AB\r\n");
    device.type("AB\r\r2\r0\r");
    EXPECT_EQ(run([&] { run_filter(editor); }), Outcome::ProgramEnded);
    EXPECT_FALSE(exists("PARTS.2"));
    EXPECT_GT(row_starting("\"PARTS.2\" was not made."), 0);
}

TEST_F(FilterTest, EscInTheDataRejectsTheChoice) {
    prepare("AB\r\n");
    device.type("A\x1b");
    // Starts as a value other than the expected one, so the check shows that run_filter really
    // returned Restart.
    LoopEntry next = LoopEntry::Start;
    EXPECT_EQ(run([&] { next = run_filter(editor); }), Outcome::Returned);
    EXPECT_EQ(next, LoopEntry::Restart);
    EXPECT_FALSE(exists("PARTS.2"));
    EXPECT_GT(row_starting("You must select something to do...."), 0);
}

}  // namespace
}  // namespace vorn
