/*
 * Checks how the answers in EditorState become an operation, and how run_transformation applies it
 * to a whole file. The first test compares single rebuilt records with literal strings. The file
 * tests write IN.SDF, call prepare, fill in the answers the operation needs, run the pass and then
 * look at the output file, the progress bar in row 25 and the counters in the state. The two
 * buffer tests repeat passes with other record buffer sizes, a setting that outlives a test and so
 * has to be put back.
 */
#include "editor/transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "editor/progress.h"
#include "engine/pass.h"
#include "engine/rebuild.h"
#include "foundation/failure.h"
#include "foundation/record_file.h"
#include "support/editor_fixture.h"
#include "support/pass_fixture.h"
#include "support/record_buffers.h"

namespace vorn {
namespace {

// The answers of one operation as the questions leave them in EditorState.
struct Answers {
    // The order of the fields matters, because most cases fill them by position: operation, start,
    // count, target, fill, then the side, direction, front and end of a move. A change names its
    // fields instead, since its two texts come last.
    OperationKind op;
    Number start = 0, count = 0, target = 0;
    std::string fill = {};
    int side_left = 0, direction = 0, front = 0, end = 0;
    std::string search = {}, replacement = {};
};

// One count serves both deletes and moves, so it is stored in both places. The record size stays
// 10 even for the case with a record of 12 letters, which shows that a move to the end goes by the
// record's real length.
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

const OperationKind D = OperationKind::Delete, I = OperationKind::Insert, M = OperationKind::Move,
                    LP = OperationKind::LeftPad, RP = OperationKind::RightPad,
                    C = OperationKind::Change;
const std::string letters = "ABCDEFGHIJ";

// The record as the pass of these answers writes it.
std::string rebuilt(const EditorState& st, const LookupTable& lookup, std::string_view record) {
    // The result of rebuild, which tells whether the record changed, is dropped here because only
    // the bytes are compared.
    std::string out;
    Step(operation_of(st, lookup)).rebuild(record, out);
    return out;
}

// Bytes are counted from 1. Deleting 3 from byte 4 removes DEF, and inserting at 3 puts the text
// after C. Moving 2 bytes from byte 2 with target 7 and direction 2 takes BC out and sets it down
// behind G. With the left side chosen and direction 1, GH lands in front of byte 3, giving
// ABGHCDEFIJ.
TEST(OperationOf, TheAnswersOfEveryKind) {
    const LookupTable lookup;
    EXPECT_EQ(rebuilt(state_for({D, 4, 3}), lookup, letters), "ABCGHIJ");
    EXPECT_EQ(rebuilt(state_for({I, 3, 0, 0, "xy"}), lookup, letters), "ABCxyDEFGHIJ");
    EXPECT_EQ(rebuilt(state_for({LP, 0, 0, 0, "<"}), lookup, letters), "<ABCDEFGHIJ");
    EXPECT_EQ(rebuilt(state_for({RP, 0, 0, 0, ">"}), lookup, letters), "ABCDEFGHIJ>");
    EXPECT_EQ(rebuilt(state_for({M, 2, 2, 7, "", 0, 2}), lookup, letters), "ADEFGBCHIJ");
    EXPECT_EQ(rebuilt(state_for({M, 7, 2, 3, "", 1, 1}), lookup, letters), "ABGHCDEFIJ");
    EXPECT_EQ(rebuilt(state_for({M, 4, 3, 1, "", 1, 1, 1, 0}), lookup, letters), "DEFABCGHIJ");
    EXPECT_EQ(rebuilt(state_for({M, 4, 3, 10, "", 0, 2, 0, 1}), lookup, "ABCDEFGHIJKL"),
              "ABCGHIJKLDEF");
    // a direction the questions never leave: the run stays where it is
    EXPECT_EQ(rebuilt(state_for({M, 2, 2, 7, "", 0, 0}), lookup, letters), letters);
    EXPECT_EQ(rebuilt(state_for({.op = C, .search = "DEF", .replacement = "xyz"}), lookup, letters),
              "ABCxyzGHIJ");
    // not an operation of a pass: the record goes through as it is
    EXPECT_EQ(rebuilt(state_for({OperationKind::Escape}), lookup, letters), letters);
}

using TransformTest = testing::PassFixture;

TEST_F(TransformTest, HundredTwentyRecordsDrawFortyCellsThenFillTheBar) {
    write_records("IN.SDF", 120, 10);
    prepare(OperationKind::RightPad, 3);
    state.fill_text = "!";
    EXPECT_EQ(run([&] { run_transformation(editor); }), Outcome::ScriptEnded);  // waits for ENTER
    // One cell per 3 records makes 40 cells for 120 records, which leaves 10 of the bar's 50. The
    // counter keeps that value although the finished bar is then filled on the screen.
    EXPECT_EQ(state.blocks_left, 10);
    EXPECT_EQ(state.done_count, 120);
    EXPECT_EQ(at(25, 1, 19), "   100% Completed: ");
    // Only the first 14 cells are compared, because the prompt for ENTER covers the bar from
    // column 34 on.
    EXPECT_EQ(at(25, 20, 50).substr(0, 14), std::string(14, '\xDB'));
    ASSERT_FALSE(device.tones.empty());
    EXPECT_EQ(device.tones.front(), (ToneRecord{2000, 1}));
    std::string expected;
    for (int i = 0; i < 120; ++i)
        expected += std::string(10, static_cast<char>('a' + i % 26)) + "!\r\n";
    EXPECT_EQ(read_file("OUT.1"), expected);
}

// At one cell per record, 80 records would ask for 80 cells where the bar has 50. The count of
// cells left must stop at 0, and nothing may be drawn to the right of column 69.
TEST_F(TransformTest, MoreRecordsThanEstimatedStopAtTheLastCell) {
    write_records("IN.SDF", 80, 3);
    prepare(OperationKind::Delete, 1);
    state.start_byte = 1;
    state.delete_count = 1;
    run([&] { run_transformation(editor); });
    EXPECT_EQ(state.blocks_left, 0);
    EXPECT_EQ(at(25, 20, 14), std::string(14, '\xDB'));  // "press [ENTER]" stands in the middle
    // The prompt takes columns 34 to 54, so the bar shows again from 55 to its last cell at 69.
    EXPECT_EQ(at(25, 55, 15), std::string(15, '\xDB'));
    EXPECT_EQ(at(25, 70, 11), std::string(11, ' '));
}

// A change replaces only the first match in a record: DEFDEF becomes xyzDEF and counts once, so 2
// of the 3 records are changed.
TEST_F(TransformTest, CompletionOfAChange) {
    write_file("IN.SDF", "ABCDEF\r\nxxxxxx\r\nDEFDEF\r\n");
    prepare(OperationKind::Change, 1);
    state.output_name = "PARTS.2";
    // The output file exists before the pass, so this also covers writing to a name already in
    // use.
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
    // The pass has to close its input and its output before it waits at the prompt.
    EXPECT_EQ(open_files.count(), 0u);
}

// With no record read, the pass still ends with its closing message, but without the bar, the
// percentage or a tone.
TEST_F(TransformTest, CompletionOfAnEmptyInput) {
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

TEST_F(TransformTest, AnImpossibleMoveFailsAtTheFirstRecord) {
    write_file("IN.SDF", "ABCDEFGHIJ\r\nABC\r\n");
    prepare(OperationKind::Move, 1);
    state.start_byte = 2;
    state.move_count = 2;
    state.target_byte = 3;  // left of the run's last byte: impossible
    state.move_left = 1;
    state.move_direction = 2;
    try {
        // Called directly and not through run, so that the failure reaches the catch below with
        // its code and location.
        run_transformation(editor);
        ADD_FAILURE() << "no failure";
    } catch (const RunFailure& failure) {
        EXPECT_EQ(failure.code, code::illegal_function_call);
        EXPECT_EQ(failure.location, 2140);
    }
    // The failure leaves the pass midway, so the files are closed here before the output is read.
    // It is empty because the first record already fails, before anything is written.
    files.close_all(0);
    EXPECT_EQ(read_file("OUT.1"), "");
}

// Whole passes of every kind over records of many lengths, through buffers smaller than a
// record and larger than the file: the output holds each record as its Step rebuilds it.
TEST_F(TransformTest, PassesWriteWhatRebuildGivesWhateverTheBuffer) {
    // The destructor puts the size back to 1 MiB on every way out of the test, a failure thrown by
    // the pass included; otherwise later tests would run with a tiny buffer.
    struct Restore {
        ~Restore() { set_record_buffer_size(std::size_t{1} << 20); }
    } restore;
    // A fixed seed gives the same records on every run, so a failure can be repeated.
    std::mt19937 random(5);
    std::vector<std::string> records;
    std::string input;
    for (int i = 0; i < 400; ++i) {
        // About one record in eight has 20 to 49 bytes, longer than the buffers of 7 and 16; the
        // others have 0 to 11, so many are too short for the bytes an operation names. Four
        // letters make matches frequent.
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
    // Even at the greatest length, 400 records take 400 * 51 = 20,400 bytes, so the 1 MiB buffer
    // holds the whole file at once.
    for (std::size_t buffer : {std::size_t{7}, std::size_t{16}, std::size_t{1} << 20}) {
        for (std::size_t k = 0; k < passes.size(); ++k) {
            SCOPED_TRACE(::testing::Message() << "buffer " << buffer << ", pass " << k);
            set_record_buffer_size(buffer);
            write_file("IN.SDF", input);
            const EditorState answers = state_for(passes[k]);
            prepare(answers.operation, 1000);
            // This replaces everything prepare put in the state, so the names, bar settings and
            // pause must be set again after it. It also clears the lookup answers left by the last
            // pass of the round before.
            state = answers;
            state.input_name = "IN.SDF";
            state.output_name = "OUT.1";
            // More than the 400 records, so the bar's steps do not come into these passes.
            state.block_every = 1000;
            state.blocks_left = 50;
            state.pause_seconds = 0;
            // Picks the last entry of the list, so a new pass has to be added before that one.
            if (k + 1 == passes.size()) {
                // Element 0 is a filler: the pairs start at 1, which is why pair_count is 3 for
                // four elements and the index is built from the spans without their first.
                lookup.left_items = {"", "BA", "DD", "AB"};
                lookup.right_items = {"", "!!", "dd", "ab"};
                lookup.pair_count = 3;
                lookup.index.build(std::span(lookup.left_items).subspan(1),
                                   std::span(lookup.right_items).subspan(1));
                state.use_lookup = 1;
                state.start_position = 2;
                state.search_length = 2;
            }
            // Built only after the state and the lookup table are complete, since it takes its
            // operation from both. As the pass is measured against the same Step, this test covers
            // reading, buffering, writing and counting; whether rebuild itself is right is for the
            // literal strings above.
            const Step step(operation_of(state, lookup));
            std::string expected, out;
            Number changed = 0;
            for (const std::string& record : records) {
                // The string is reused without being cleared, so rebuild must replace its contents
                // and not append. Its result is true for a changed record, which gives the count
                // to compare with the pass.
                if (step.rebuild(record, out)) changed += 1;
                expected += out + "\r\n";
            }
            run([&] { run_transformation(editor); });
            // Read before close_all, so the pass itself must have brought its last bytes to the
            // file.
            EXPECT_EQ(read_file("OUT.1"), expected);
            EXPECT_EQ(state.done_count, static_cast<Number>(records.size()));
            EXPECT_EQ(state.changed_count, changed);
            files.close_all(0);
        }
    }
}

// The last record is written whole also when the read that finds the end refills the buffer
// (an end mark with bytes after it, a line feed after a buffer's last byte).
TEST_F(TransformTest, TheLastRecordIsWrittenWhereverTheBufferEnds) {
    struct Restore {
        ~Restore() { set_record_buffer_size(std::size_t{1} << 20); }
    } restore;
    // Buffers of 2 to 12 bytes against last records of 0 to 10 move the buffer's edge across the
    // record, its line end and the end mark.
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
                // The record without its second byte: "klmn" becomes "k" + "mn". The min keeps
                // substr within range for lengths 0 and 1, where there is no second byte and the
                // record stays as it is.
                const std::string written =
                    last.substr(0, 1) + last.substr(std::min<std::size_t>(length, 2));
                ASSERT_EQ(read_file("OUT.1"), "ACDE\r\n" + written + "\r\n")
                    << buffer << ' ' << length;
            }
        }
    }
}

// Passes can be chained: after ENTER the file just written is offered as the next input, and the
// returned entry sends the caller on to the next pass.
TEST_F(TransformTest, EnterGoesOnToTheNextPass) {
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
