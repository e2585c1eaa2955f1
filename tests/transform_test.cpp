#include "editor/transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "editor/lookup.h"
#include "foundation/failure.h"
#include "foundation/record_file.h"
#include "support/editor_fixture.h"

namespace vorn {
namespace {

// The answers of one operation; fields left out keep the start values of EditorState.
struct Answers {
    OperationKind op;
    Number start = 0, count = 0, target = 0;
    std::string fill = {};
    int side_left = 0, direction = 0, front = 0, end = 0;
    std::string search = {}, replacement = {};
};

EditorState state_for(const Answers& a) {
    EditorState st;
    st.operation = a.op;
    st.record_size = 10;
    st.start_byte = a.start;
    st.delete_count = a.count;
    st.move_count = a.count;
    st.target_byte = a.target;
    st.fill_text = a.fill;
    st.move_left = static_cast<Number>(a.side_left);
    st.move_direction = static_cast<Number>(a.direction);
    st.move_to_front = static_cast<Number>(a.front);
    st.move_to_end = static_cast<Number>(a.end);
    st.search_data = a.search;
    st.search_length = static_cast<Number>(a.search.size());
    st.new_data = a.replacement;
    return st;
}

struct RebuildCase {
    const char* what;
    Answers answers;
    std::string record;
    std::string expected;
    int changed;
};

const OperationKind D = OperationKind::Delete, I = OperationKind::Insert, M = OperationKind::Move,
                    LP = OperationKind::LeftPad, RP = OperationKind::RightPad,
                    C = OperationKind::Change;
const std::string letters = "ABCDEFGHIJ";

const std::vector<RebuildCase> rebuild_cases = {
    // the worked examples on ten letters
    {"delete 3 from 4", {D, 4, 3}, letters, "ABCGHIJ", 0},
    {"insert xy after 3", {I, 3, 0, 0, "xy"}, letters, "ABCxyDEFGHIJ", 0},
    {"left pad two blanks", {LP, 0, 0, 0, "  "}, letters, "  ABCDEFGHIJ", 0},
    {"move 2..3 right of 7 (start before)", {M, 2, 2, 7, "", 0, 2}, letters, "ADEFGBCHIJ", 0},
    {"move 2..3 left of 7 (start before)", {M, 2, 2, 7, "", 1, 2}, letters, "ADEFBCGHIJ", 0},
    {"move 7..8 right of 3 (start after)", {M, 7, 2, 3, "", 0, 1}, letters, "ABCGHDEFIJ", 0},
    {"move 7..8 left of 3 (start after)", {M, 7, 2, 3, "", 1, 1}, letters, "ABGHCDEFIJ", 0},
    {"move 4..6 to the front", {M, 4, 3, 1, "", 1, 1, 1, 0}, letters, "DEFABCGHIJ", 0},
    {"move 4..6 to the end", {M, 4, 3, 10, "", 0, 2, 0, 1}, letters, "ABCGHIJDEF", 0},
    {"change DEF to xyz",
     {.op = C, .search = "DEF", .replacement = "xyz"},
     letters,
     "ABCxyzGHIJ",
     1},
    // the stretch rules at the record's end
    {"delete beyond the end", {D, 12, 2}, letters, letters, 0},
    {"delete running past the end", {D, 8, 5}, letters, "ABCDEFG", 0},
    {"insert beyond the end", {I, 15, 0, 0, "xy"}, letters, "ABCDEFGHIJxy", 0},
    {"insert of an empty text", {I, 3}, letters, letters, 0},
    {"right pad", {RP, 0, 0, 0, "--"}, letters, "ABCDEFGHIJ--", 0},
    {"right pad of an empty text", {RP}, letters, letters, 0},
    {"move run reaching past the end", {M, 9, 4, 3, "", 1, 1}, letters, "ABIJCDEFGH", 0},
    {"move to the end of a longer record",
     {M, 4, 3, 10, "", 0, 2, 0, 1},
     "ABCDEFGHIJKL",
     "ABCGHIJKLDEF",
     0},
    {"move of an empty record", {M, 2, 2, 7, "", 0, 2}, "", "", 0},
    {"move right onto the run's last byte", {M, 2, 2, 3, "", 0, 2}, letters, letters, 0},
    {"move left of the byte after the run", {M, 2, 2, 4, "", 1, 2}, letters, letters, 0},
    {"move beside its own start byte", {M, 5, 2, 5, "", 0, 2}, letters, letters, 0},
    {"move left of its own start byte", {M, 5, 3, 5, "", 1, 1}, letters, letters, 0},
    {"delete from byte 1", {D, 1, 2}, letters, "CDEFGHIJ", 0},
    // positions are rounded to the nearest whole number, halves to even
    {"delete at 2.5 (1.5 and 5.5 round to 2 and 6)", {D, 2.5f, 3}, letters, "ABFGHIJ", 0},
    // Change of one value
    {"only the first occurrence",
     {.op = C, .search = "ABC", .replacement = "xyz"},
     "ABCABC",
     "xyzABC",
     1},
    {"data not there", {.op = C, .search = "XYZ", .replacement = "abc"}, letters, letters, 0},
    {"empty search text changes nothing",
     {.op = C, .search = "", .replacement = "abc"},
     letters,
     letters,
     0},
    {"case counts", {.op = C, .search = "def", .replacement = "xyz"}, letters, letters, 0},
    // not an operation of the engine: the record goes through as it is
    {"escape", {OperationKind::Escape}, letters, letters, 0},
};

TEST(RebuildRecord, TableOfCases) {
    LookupTable lookup;
    for (const RebuildCase& c : rebuild_cases) {
        EditorState st = state_for(c.answers);
        std::string out = "left over";
        rebuild_record(st, lookup, c.record, out);
        EXPECT_EQ(out, c.expected) << c.what;
        EXPECT_EQ(st.changed_count, c.changed) << c.what;
    }
}

TEST(RebuildRecord, EveryMoveKeepsEveryByteOnce) {
    LookupTable lookup;
    std::string sorted = letters;
    for (int s = 1; s <= 10; ++s)
        for (int n = 1; n <= 10 - s + 1; ++n)
            for (int t = 1; t <= 10; ++t)
                for (int left = 0; left <= 1; ++left) {
                    if (t >= s && t <= s + n - 1 && t != s) continue;  // inside the run
                    Answers a{M, Number(s), Number(n), Number(t), "", left, s < t ? 2 : 1};
                    a.front = (t == 1 && left) ? 1 : 0;
                    a.end = (t == 10 && !left) ? 1 : 0;
                    EditorState st = state_for(a);
                    std::string out;
                    rebuild_record(st, lookup, letters, out);
                    std::string bytes = out;
                    std::sort(bytes.begin(), bytes.end());
                    ASSERT_EQ(bytes, sorted) << s << " " << n << " " << t << " " << left;
                }
}

struct FailureCase {
    const char* what;
    Answers answers;
    int code;
};

TEST(RebuildRecord, ImpossibleStretchesFail) {
    const std::vector<FailureCase> cases = {
        {"delete from a negative byte", {D, -1, 2}, code::illegal_function_call},
        {"insert after a negative byte", {I, -2, 0, 0, "x"}, code::illegal_function_call},
        {"move right of a byte inside the run",
         {M, 2, 3, 3, "", 0, 2},
         code::illegal_function_call},
        {"move left of the run's last byte", {M, 2, 2, 3, "", 1, 2}, code::illegal_function_call},
        {"start beyond the 16-bit range", {D, 40000, 1}, code::overflow},
    };
    LookupTable lookup;
    for (const FailureCase& c : cases) {
        EditorState st = state_for(c.answers);
        std::string out;
        try {
            rebuild_record(st, lookup, letters, out);
            ADD_FAILURE() << c.what << ": no failure";
        } catch (const RunFailure& failure) {
            EXPECT_EQ(failure.code, c.code) << c.what;
            EXPECT_EQ(failure.location, 2140) << c.what;
        }
    }
}

class EngineTest : public testing::EditorFixture {
  protected:
    // n records of `size` bytes, CR LF after each.
    void write_records(const std::string& name, int n, int size) {
        std::string bytes;
        for (int i = 0; i < n; ++i) {
            std::string record(static_cast<std::size_t>(size), static_cast<char>('a' + i % 26));
            bytes += record + "\r\n";
        }
        write_file(name, bytes);
    }
    void prepare(OperationKind op, Number block_every) {
        state.operation = op;
        state.input_name = "IN.SDF";
        state.output_name = "OUT.1";
        state.block_every = block_every;
        state.blocks_left = 50;
        state.record_size = 10;
        state.pause_seconds = 0;
        write_file("OUT.1", "");
    }
};

TEST_F(EngineTest, ProgressFrame) {
    draw_progress_frame(editor);
    EXPECT_EQ(at(24, 20, 1), "0");
    EXPECT_EQ(at(24, 70, 3), "100");
    EXPECT_EQ(at(25, 1, 19), "Percent Completed: ");
    EXPECT_EQ(at(25, 20, 50), std::string(50, '\xB0'));
    EXPECT_EQ(at(25, 70, 11), std::string(11, ' '));
    EXPECT_EQ(console.cursor_row(), 25);
    EXPECT_EQ(console.cursor_col(), 20);
    EXPECT_FALSE(console.screen().cursor_visible());
}

TEST_F(EngineTest, CellsEveryBlockAndNoneBeyondFifty) {
    state.block_every = 3;
    state.blocks_left = 50;
    draw_progress_frame(editor);
    for (int done = 1; done <= 9; ++done) {
        state.done_count = static_cast<Number>(done);
        advance_progress(editor);
    }
    EXPECT_EQ(at(25, 20, 4), "\xDB\xDB\xDB\xB0");
    EXPECT_EQ(state.blocks_left, 47);

    state.block_every = 1;
    for (int done = 10; done <= 200; ++done) {
        state.done_count = static_cast<Number>(done);
        advance_progress(editor);
    }
    EXPECT_EQ(at(25, 20, 50), std::string(50, '\xDB'));
    EXPECT_EQ(at(25, 70, 11), std::string(11, ' '));
    EXPECT_EQ(state.blocks_left, 0);
}

TEST_F(EngineTest, CountsOfAFileOfHundredsOfGigabytesStillDrawCells) {
    // Beyond 32 bits: a file of 256 GiB of short records.
    state.block_every = 3.0e9f;
    state.blocks_left = 50;
    state.done_count = 6.0e9f;
    draw_progress_frame(editor);
    advance_progress(editor);
    EXPECT_EQ(at(25, 20, 2), "\xDB\xB0");
}

TEST_F(EngineTest, HundredTwentyRecordsDrawFortyCellsThenFillTheBar) {
    write_records("IN.SDF", 120, 10);
    prepare(OperationKind::RightPad, 3);
    state.fill_text = "!";
    EXPECT_EQ(run([&] { run_transformation(editor); }), Outcome::ScriptEnded);  // waits for ENTER
    EXPECT_EQ(state.blocks_left, 10);
    EXPECT_EQ(state.done_count, 120);
    EXPECT_EQ(at(25, 1, 19), "   100% Completed: ");
    EXPECT_EQ(at(25, 20, 50).substr(0, 14), std::string(14, '\xDB'));
    ASSERT_FALSE(device.tones.empty());
    EXPECT_EQ(device.tones.front(), (ToneRecord{2000, 1}));
    std::string expected;
    for (int i = 0; i < 120; ++i)
        expected += std::string(10, static_cast<char>('a' + i % 26)) + "!\r\n";
    EXPECT_EQ(read_file("OUT.1"), expected);
}

TEST_F(EngineTest, MoreRecordsThanEstimatedStopAtTheLastCell) {
    write_records("IN.SDF", 80, 3);
    prepare(OperationKind::Delete, 1);
    state.start_byte = 1;
    state.delete_count = 1;
    run([&] { run_transformation(editor); });
    EXPECT_EQ(state.blocks_left, 0);
    EXPECT_EQ(at(25, 20, 14), std::string(14, '\xDB'));  // "press [ENTER]" stands in the middle
    EXPECT_EQ(at(25, 55, 15), std::string(15, '\xDB'));
    EXPECT_EQ(at(25, 70, 11), std::string(11, ' '));
}

TEST_F(EngineTest, CompletionOfAChange) {
    write_file("IN.SDF", "ABCDEF\r\nxxxxxx\r\nDEFDEF\r\n");
    prepare(OperationKind::Change, 1);
    state.output_name = "PARTS.2";
    write_file("PARTS.2", "");
    state.search_data = "DEF";
    state.search_length = 3;
    state.new_data = "xyz";
    run([&] { run_transformation(editor); });
    EXPECT_EQ(read_file("PARTS.2"), "ABCxyz\r\nxxxxxx\r\nxyzDEF\r\n");
    const std::string line = "Changed 2 of 3 records. They are in: PARTS.2";
    EXPECT_EQ(at(24, 16, line.size()), line);
    EXPECT_EQ(at(24, 70, 3), "   ");  // the "100" label is gone
    EXPECT_EQ(at(25, 34, 21), "    press [ENTER]    ");
    EXPECT_EQ(files.open_count(), 0u);
}

TEST_F(EngineTest, CompletionOfAnEmptyInput) {
    write_file("IN.SDF", "");
    prepare(OperationKind::Insert, 1);
    state.start_byte = 2;
    state.fill_text = "x";
    run([&] { run_transformation(editor); });
    EXPECT_EQ(read_file("OUT.1"), "");
    const std::string line = "Changed 0 records. They are in: OUT.1";
    EXPECT_EQ(at(24, 23, line.size()), line);
    EXPECT_EQ(at(25, 1, 19), std::string(19, ' '));  // no bar was drawn
    EXPECT_TRUE(device.tones.empty());
}

TEST_F(EngineTest, CompletionWithoutWorkWritesTheLine) {
    prepare(OperationKind::Delete, 1);
    run([&] { show_completion(editor); });
    const std::string line = "Changed 0 records. They are in: OUT.1";
    EXPECT_EQ(at(24, 23, line.size()), line);
    EXPECT_TRUE(exists("OUT.1"));
}

TEST_F(EngineTest, AnImpossibleMoveFailsAtTheFirstRecord) {
    write_file("IN.SDF", "ABCDEFGHIJ\r\nABC\r\n");
    prepare(OperationKind::Move, 1);
    state.start_byte = 2;
    state.move_count = 2;
    state.target_byte = 3;  // left of the run's last byte: impossible
    state.move_left = 1;
    state.move_direction = 2;
    try {
        run_transformation(editor);
        ADD_FAILURE() << "no failure";
    } catch (const RunFailure& failure) {
        EXPECT_EQ(failure.code, code::illegal_function_call);
        EXPECT_EQ(failure.location, 2140);
    }
    files.close_all(0);
    EXPECT_EQ(read_file("OUT.1"), "");
}

// Whole passes of every kind over records of many lengths, through buffers smaller than a
// record and larger than the file: the output holds each record as rebuild_record gives it,
// and the state keeps the last record and the one built from it.
TEST_F(EngineTest, PassesWriteWhatRebuildGivesWhateverTheBuffer) {
    struct Restore {
        ~Restore() { set_record_buffer_size(std::size_t{1} << 20); }
    } restore;
    std::mt19937 random(5);
    std::vector<std::string> records;
    std::string input;
    for (int i = 0; i < 400; ++i) {
        std::string record(random() % 8 == 0 ? 20 + random() % 30 : random() % 12, ' ');
        for (char& c : record) c = static_cast<char>('A' + random() % 4);
        records.push_back(record);
        input += record + "\r\n";
    }
    const std::vector<Answers> passes = {
        {D, 4, 3},
        {I, 3, 0, 0, "xy"},
        {LP, 0, 0, 0, "  "},
        {RP, 0, 0, 0, "--"},
        {M, 2, 2, 7, "", 0, 2},
        {M, 7, 2, 3, "", 1, 1},
        {M, 4, 3, 1, "", 1, 1, 1, 0},
        {M, 4, 3, 10, "", 0, 2, 0, 1},
        {.op = C, .search = "ABC", .replacement = "xyz"},
        {.op = C, .search = "BA", .replacement = "!!"},  // a LOOKUP change below
    };
    for (std::size_t buffer : {std::size_t{7}, std::size_t{16}, std::size_t{1} << 20}) {
        for (std::size_t k = 0; k < passes.size(); ++k) {
            SCOPED_TRACE(::testing::Message() << "buffer " << buffer << ", pass " << k);
            set_record_buffer_size(buffer);
            write_file("IN.SDF", input);
            const EditorState answers = state_for(passes[k]);
            prepare(answers.operation, 1000);
            state = answers;
            state.input_name = "IN.SDF";
            state.output_name = "OUT.1";
            state.block_every = 1000;
            state.blocks_left = 50;
            state.pause_seconds = 0;
            if (k + 1 == passes.size()) {
                lookup.left_items = {"", "BA", "DD", "AB"};
                lookup.right_items = {"", "!!", "dd", "ab"};
                lookup.pair_count = 3;
                index_lookup_table(lookup);
                state.use_lookup = 1;
                state.start_position = 2;
                state.search_length = 2;
            }
            EditorState expected_state = state;
            std::string expected, out;
            for (const std::string& record : records) {
                rebuild_record(expected_state, lookup, record, out);
                expected += out + "\r\n";
            }
            run([&] { run_transformation(editor); });
            EXPECT_EQ(read_file("OUT.1"), expected);
            EXPECT_EQ(state.done_count, static_cast<Number>(records.size()));
            EXPECT_EQ(state.changed_count, expected_state.changed_count);
            EXPECT_EQ(state.record_text, records.back());
            EXPECT_EQ(state.output_record, out);
            files.close_all(0);
        }
    }
}

// The last record stays whole in the state also when the read that finds the end refills
// the buffer (an end mark with bytes after it, a line feed after a buffer's last byte).
TEST_F(EngineTest, TheLastRecordStaysWhereverTheBufferEnds) {
    struct Restore {
        ~Restore() { set_record_buffer_size(std::size_t{1} << 20); }
    } restore;
    for (std::size_t buffer = 2; buffer <= 12; ++buffer) {
        for (std::size_t length = 0; length <= 10; ++length) {
            for (const char* end : {"\r\n\x1aJUNKJUNKJUNK", "\r\n"}) {
                set_record_buffer_size(buffer);
                const std::string last = std::string("klmnopqrstuv").substr(0, length);
                write_file("IN.SDF", "ABCDE\r\n" + last + end);
                prepare(OperationKind::Delete, 1000);
                state.start_byte = 2;
                state.delete_count = 1;
                run([&] { run_transformation(editor); });
                files.close_all(0);
                ASSERT_EQ(state.record_text, last) << buffer << ' ' << length;
                ASSERT_EQ(state.output_record,
                          last.substr(0, 1) + last.substr(std::min<std::size_t>(length, 2)))
                    << buffer << ' ' << length;
                ASSERT_EQ(read_file("OUT.1"), "ACDE\r\n" + state.output_record + "\r\n");
            }
        }
    }
}

TEST_F(EngineTest, EnterGoesOnToTheNextPass) {
    write_file("IN.SDF", "ABC\r\n");
    prepare(OperationKind::LeftPad, 1);
    state.fill_text = "-";
    device.type(" \r");  // the pause takes the first key, the prompt the ENTER
    LoopEntry next = LoopEntry::Start;
    EXPECT_EQ(run([&] { next = run_transformation(editor); }), Outcome::Returned);
    EXPECT_EQ(next, LoopEntry::NextPass);
    EXPECT_EQ(state.default_input_name, "OUT.1");
    EXPECT_EQ(read_file("OUT.1"), "-ABC\r\n");
}

}  // namespace
}  // namespace vorn
