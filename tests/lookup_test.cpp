/*
 * Runs the load of a lookup table as the editor does, from the table file to the changed output.
 * Each test calls prepare for the files and the state, and then load, which reads the pairs,
 * checks them and goes straight on to the pass over the records. A good table ends waiting for
 * ENTER at the completion line, a refused one ends the program and deletes the output, and a read
 * or open that fails comes out as a RunFailure with its location. The pairs stay in lookup
 * afterwards, where the tests and the recovery handler look at them.
 */
#include "editor/lookup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "editor/editor_loop.h"
#include "foundation/failure.h"
#include "support/editor_fixture.h"

namespace vorn {
namespace {

using testing::EditorFixture;
using testing::failure_of;

// ---------------------------------------------------------------- the load

class LookupLoad : public EditorFixture {
  protected:
    // With the field at column 3, the first record holds A1 there, the second B1, and the third
    // ends before it. The counts are reset so that a test can prepare and load more than once. The
    // capacity of the lists is left alone.
    void prepare(const std::string& table) {
        write_file("VORNLOOK.UP", table);
        write_file("IN.SDF", "xxA1yy\r\nxxB1yy\r\nA1\r\n");
        make_output("OUT.1");
        state.operation = OperationKind::Change;
        state.input_name = "IN.SDF";
        state.output_name = "OUT.1";
        state.search_data = "VORNLOOK.UP";
        state.new_data = "VORNLOOK.UP";
        state.start_position = 3;
        state.block_every = 1;
        state.blocks_left = 50;
        state.pause_seconds = 0;
        state.done_count = 0;
        state.changed_count = 0;
    }
    // A RunFailure is not turned into an Outcome; it passes through, so tests that expect one wrap
    // this call in failure_of.
    Outcome load() {
        return run([&] { load_lookup_table(editor); });
    }
    // Row text from the first row that starts with `start`, for messages printed at the cursor.
    int row_starting(const std::string& start) {
        for (int r = 1; r <= 25; ++r)
            if (row(r).rfind(start, 0) == 0) return r;
        // Rows count from 1, so 0 means that no row starts with the text.
        return 0;
    }
};

TEST_F(LookupLoad, ChangesTheMatchingFieldsAndCountsThem) {
    prepare("A1,Z9\r\n");
    EXPECT_EQ(load(), Outcome::ScriptEnded);  // the completion waits for ENTER
    // The third record begins with A1 but is too short to reach column 3, so it is copied as it is
    // and only one change is counted.
    EXPECT_EQ(read_file("OUT.1"), "xxZ9yy\r\nxxB1yy\r\nA1\r\n");
    EXPECT_EQ(state.use_lookup, 1);
    EXPECT_EQ(state.search_length, 2);
    EXPECT_EQ(lookup.pair_count, 1);
    const std::string line = "Changed 1 of 3 records. They are in: OUT.1";
    EXPECT_EQ(at(24, 16, line.size()), line);
}

TEST_F(LookupLoad, CommentsInTheLeftPlaceOnly) {
    prepare("REM codes of the parts\r\nREM old, new\r\nNEW\r\nREMOTE\r\nxyz,REM\r\nA1,Z9\r\n");
    // REM old is cut at the comma: new becomes a LEFT item with NEW; REMOTE is skipped
    load();
    ASSERT_EQ(lookup.pair_count, 3);
    // Pairs are stored from place 1 on; REM old and REMOTE have used up no place.
    EXPECT_EQ(lookup.left_items[1], "new");
    EXPECT_EQ(lookup.right_items[1], "NEW");
    EXPECT_EQ(lookup.left_items[2], "xyz");
    EXPECT_EQ(lookup.right_items[2], "REM");
    EXPECT_EQ(read_file("OUT.1"), "xxZ9yy\r\nxxB1yy\r\nA1\r\n");
}

TEST_F(LookupLoad, ARemInTheRightPlaceIsData) {
    prepare("abc,rem\r\n");
    state.start_position = 1;
    // Replaces the records written by prepare. The field is abc at column 1, so the d behind it
    // must stay.
    write_file("IN.SDF", "abcd\r\n");
    load();
    EXPECT_EQ(read_file("OUT.1"), "remd\r\n");
}

// A table without pairs is no error: the field length is 0 and every record is copied unchanged.
TEST_F(LookupLoad, OnlyCommentsOrNothingGiveNoPairs) {
    for (const char* table : {"REM nothing here\r\n", ""}) {
        prepare(table);
        load();
        EXPECT_EQ(lookup.pair_count, 0) << table;
        EXPECT_EQ(state.search_length, 0) << table;
        EXPECT_EQ(read_file("OUT.1"), "xxA1yy\r\nxxB1yy\r\nA1\r\n") << table;
        // Removed so that the next pass can't be judged by the output of this one.
        std::remove("OUT.1");
    }
    const std::string line = "Changed 0 of 3 records. They are in: OUT.1";
    EXPECT_EQ(at(24, 16, line.size()), line);
}

TEST_F(LookupLoad, UnequalLengthsEndTheProgramAndDeleteTheOutput) {
    // The third pair has two characters against three, and 3 is the item number the message must
    // name.
    prepare("A1,Z9\r\nB1,Y8\r\nC1,Z99\r\n");
    EXPECT_EQ(load(), Outcome::ProgramEnded);
    int r = row_starting("Lengths of the two parts in: ");
    ASSERT_GT(r, 0);
    const std::string first = "Lengths of the two parts in: VORNLOOK.UP are not equal.";
    EXPECT_EQ(row(r).substr(0, first.size()), first);
    EXPECT_EQ(row(r + 1), std::string(80, ' '));
    EXPECT_EQ(row(r + 2).substr(0, 53), "They must be.  Check item number# 3 , Ending program.");
    EXPECT_EQ(exit_status, status::refused);
    EXPECT_FALSE(exists("OUT.1"));
    ASSERT_FALSE(device.tones.empty());
    EXPECT_EQ(device.tones.back(), (ToneRecord{1000, 1}));
}

TEST_F(LookupLoad, MorePairsThanTheListsHoldStopBeforeStoringThem) {
    std::string table;
    for (int k = 0; k < 26; ++k)
        table += "A" + std::to_string(k % 10) + ",Z" + std::to_string(k % 10) + "\r\n";
    prepare(table + "REM a comment after the pairs costs no place\r\n");
    // Place 0 holds no pair, so 26 places make a capacity of 25. The size checked after the load
    // shows that the lists did not grow for pair 26.
    lookup.left_items.assign(26, {});  // capacity 25
    lookup.right_items.assign(26, {});
    EXPECT_EQ(load(), Outcome::ProgramEnded);
    EXPECT_EQ(lookup.left_items.size(), 26u);
    EXPECT_GT(row_starting("More pairs in: VORNLOOK.UP than the LOOKUP table holds."), 0);
    EXPECT_GT(row_starting("It holds 25 pairs; start VORN-SDF with /DIM1000"), 0);
    EXPECT_EQ(exit_status, status::refused);
    EXPECT_FALSE(exists("OUT.1"));

    // exactly 25 pairs and a comment after them fit
    std::string fits;
    for (int k = 0; k < 25; ++k)
        fits += "A" + std::to_string(k % 10) + ",Z" + std::to_string(k % 10) + "\r\n";
    // The lists keep their 26 places from above, so this load runs at the same capacity. The
    // comment after pair 25 must not count as a pair too many.
    prepare(fits + "REM the end\r\n");
    EXPECT_EQ(load(), Outcome::ScriptEnded);
    EXPECT_EQ(lookup.pair_count, 25);
}

TEST_F(LookupLoad, ALeftItemAtTheEndFailsInTheRightPlace) {
    // In the first table the file ends after B1. In the second the empty line is itself an empty
    // LEFT item, and its partner is missing. Both fail while pair 2 is being read.
    for (const char* table : {"A1,Z9\r\nB1", "A1,Z9\r\n\r\n"}) {
        prepare(table);
        auto failure = failure_of([&] { load(); });
        ASSERT_TRUE(failure) << table;
        EXPECT_EQ(failure->code, code::input_past_end);
        EXPECT_EQ(failure->location, where::lookup_read_right);
        EXPECT_EQ(lookup.pair_index, 2);
        files.close_all(0);
    }
    // Left by the second table: the LEFT item is stored before its RIGHT one is read.
    EXPECT_EQ(lookup.left_items[2], "");
}

// The handler takes the file name and the LEFT item B1 from what the failed load left in the
// state, so the load must store them before it reads on.
TEST_F(LookupLoad, TheRecoveryNamesTheItemsBesideTheFailedRead) {
    prepare("A1,Z9\r\nB1");
    auto failure = failure_of([&] { load(); });
    ASSERT_TRUE(failure);
    // Fixes where the messages go, rows 5 and 6. Each comparison takes one column more than the
    // text, to see that a blank follows it.
    console.locate(5, 1);
    EXPECT_EQ(run([&] { recover(editor, *failure); }), Outcome::ScriptEnded);  // waits for ENTER
    const std::string first = "Problem with input of RIGHT side: VORNLOOK.UP";
    const std::string second = "The last succesful Input was a LEFT side: B1";
    EXPECT_EQ(row(5).substr(0, first.size() + 1), first + " ");
    EXPECT_EQ(row(6).substr(0, second.size() + 1), second + " ");
}

TEST_F(LookupLoad, AMissingFileFailsAtItsOpen) {
    prepare("");
    // VORNLOOK.UP exists and new_data still names it, so the failure shows that the load opens the
    // file named in search_data.
    state.search_data = "NOSUCH.UP";
    auto failure = failure_of([&] { load(); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, code::file_not_found);
    EXPECT_EQ(failure->location, where::lookup_open);
}

}  // namespace
}  // namespace vorn
