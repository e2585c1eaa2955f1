/*
 * Checks how a record is rebuilt by one operation and by a chain of them. Answers are turned into
 * an Operation, a Step plans it and throws if it cannot be done, and rebuild then writes the new
 * record and tells whether a Change replaced something. Single steps are compared with tables of
 * expected records. Chains are compared with the same steps applied one after another, so the
 * chain tests rely on Step being right. Positions count from 1.
 */
#include "engine/rebuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/lookup_index.h"
#include "foundation/failure.h"

namespace vorn {
namespace {

using Kind = Operation::Kind;

// The answers of one operation, in the order the questions take them.
struct Answers {
    Kind kind;
    // The tables fill these fields by position, so their order matters. A field that an operation
    // does not use is written as 0 to reach a later one: an insert is {I, 3, 0, 0, "xy"}.
    Number start = 0, count = 0, target = 0;
    std::string fill = {};
    int side_left = 0, direction = 0, front = 0, end = 0;  // direction: 2 before, 1 after
    std::string search = {}, replacement = {};
};

Operation operation_for(const Answers& a) {
    Operation op;
    op.kind = a.kind;
    op.start = a.start;
    op.count = a.count;
    op.target = a.target;
    op.fill = a.fill;
    op.left = a.side_left == 1;
    // A direction other than 1 or 2 means that the target is the run's own start. The values are
    // taken as given, without the checks that move_operation makes against a record length.
    op.run_place = a.direction == 2   ? Operation::RunPlace::BeforeTarget
                   : a.direction == 1 ? Operation::RunPlace::AfterTarget
                                      : Operation::RunPlace::AtTarget;
    op.to_front = a.front == 1;
    op.to_end = a.end == 1;
    op.data = a.search;
    op.new_data = a.replacement;
    return op;
}

struct RebuildCase {
    const char* what;
    Answers answers;
    std::string record;
    std::string expected;
    // The expected return value of rebuild. It stays false for deletes, inserts, moves and pads
    // even when the record comes out different.
    bool changed;
};

const Kind D = Kind::Delete, I = Kind::Insert, M = Kind::Move, LP = Kind::LeftPad,
           RP = Kind::RightPad, C = Kind::Change;
// Must stay above rebuild_cases, which copies it while static objects are being built; within one
// source file they are built in the order of definition.
const std::string letters = "ABCDEFGHIJ";

// In the moves, 2..3 is the run BC and byte 7 is G: right of it gives ADEFG BC HIJ, left of it
// ADEF BC GHIJ. A run that reaches past the end is cut to what is there, so 9..12 of ten letters
// moves IJ. With the end flag set the run goes behind the last byte of any record, so on twelve
// letters DEF lands after the L and not after byte 10.
const std::vector<RebuildCase> rebuild_cases = {
    // the worked examples on ten letters
    {"delete 3 from 4", {D, 4, 3}, letters, "ABCGHIJ", false},
    {"insert xy after 3", {I, 3, 0, 0, "xy"}, letters, "ABCxyDEFGHIJ", false},
    {"left pad two blanks", {LP, 0, 0, 0, "  "}, letters, "  ABCDEFGHIJ", false},
    {"move 2..3 right of 7 (start before)", {M, 2, 2, 7, "", 0, 2}, letters, "ADEFGBCHIJ", false},
    {"move 2..3 left of 7 (start before)", {M, 2, 2, 7, "", 1, 2}, letters, "ADEFBCGHIJ", false},
    {"move 7..8 right of 3 (start after)", {M, 7, 2, 3, "", 0, 1}, letters, "ABCGHDEFIJ", false},
    {"move 7..8 left of 3 (start after)", {M, 7, 2, 3, "", 1, 1}, letters, "ABGHCDEFIJ", false},
    {"move 4..6 to the front", {M, 4, 3, 1, "", 1, 1, 1, 0}, letters, "DEFABCGHIJ", false},
    {"move 4..6 to the end", {M, 4, 3, 10, "", 0, 2, 0, 1}, letters, "ABCGHIJDEF", false},
    {"change DEF to xyz",
     {.kind = C, .search = "DEF", .replacement = "xyz"},
     letters,
     "ABCxyzGHIJ",
     true},
    // the stretch rules at the record's end
    {"delete beyond the end", {D, 12, 2}, letters, letters, false},
    {"delete running past the end", {D, 8, 5}, letters, "ABCDEFG", false},
    {"insert beyond the end", {I, 15, 0, 0, "xy"}, letters, "ABCDEFGHIJxy", false},
    {"insert of an empty text", {I, 3}, letters, letters, false},
    {"right pad", {RP, 0, 0, 0, "--"}, letters, "ABCDEFGHIJ--", false},
    {"right pad of an empty text", {RP}, letters, letters, false},
    {"move run reaching past the end", {M, 9, 4, 3, "", 1, 1}, letters, "ABIJCDEFGH", false},
    {"move to the end of a longer record",
     {M, 4, 3, 10, "", 0, 2, 0, 1},
     "ABCDEFGHIJKL",
     "ABCGHIJKLDEF",
     false},
    {"move of an empty record", {M, 2, 2, 7, "", 0, 2}, "", "", false},
    {"move right onto the run's last byte", {M, 2, 2, 3, "", 0, 2}, letters, letters, false},
    {"move left of the byte after the run", {M, 2, 2, 4, "", 1, 2}, letters, letters, false},
    {"move beside its own start byte", {M, 5, 2, 5, "", 0, 2}, letters, letters, false},
    {"move left of its own start byte", {M, 5, 3, 5, "", 1, 1}, letters, letters, false},
    {"delete from byte 1", {D, 1, 2}, letters, "CDEFGHIJ", false},
    // positions are rounded to the nearest whole number, halves to even
    {"delete at 2.5 (1.5 and 5.5 round to 2 and 6)", {D, 2.5f, 3}, letters, "ABFGHIJ", false},
    // Change of one value
    {"only the first occurrence",
     {.kind = C, .search = "ABC", .replacement = "xyz"},
     "ABCABC",
     "xyzABC",
     true},
    {"data not there", {.kind = C, .search = "XYZ", .replacement = "abc"}, letters, letters, false},
    {"empty search text changes nothing",
     {.kind = C, .search = "", .replacement = "abc"},
     letters,
     letters,
     false},
    {"case counts", {.kind = C, .search = "def", .replacement = "xyz"}, letters, letters, false},
};

TEST(RebuildRecord, TableOfCases) {
    for (const RebuildCase& c : rebuild_cases) {
        const Step step(operation_for(c.answers));
        // Old text in the output must be replaced, not added to.
        std::string out = "left over";
        EXPECT_EQ(step.rebuild(c.record, out), c.changed) << c.what;
        EXPECT_EQ(out, c.expected) << c.what;
    }
}

TEST(RebuildRecord, EveryMoveKeepsEveryByteOnce) {
    std::string sorted = letters;
    // The bound on n keeps the run inside the ten letters: from byte 8 it is at most 3 long.
    for (int s = 1; s <= 10; ++s)
        for (int n = 1; n <= 10 - s + 1; ++n)
            for (int t = 1; t <= 10; ++t)
                for (int left = 0; left <= 1; ++left) {
                    if (t >= s && t <= s + n - 1 && t != s) continue;  // inside the run
                    // As the questions plan it against the record shown.
                    const Operation move =
                        move_operation(Number(s), Number(n), Number(t), left == 1, 10);
                    std::string out;
                    Step(move).rebuild(letters, out);
                    // All ten letters differ, so equal sorted bytes mean that none was lost or
                    // doubled. The order after a move is left to the table above.
                    std::string bytes = out;
                    std::sort(bytes.begin(), bytes.end());
                    ASSERT_EQ(bytes, sorted) << s << " " << n << " " << t << " " << left;
                }
}

struct FailureCase {
    const char* what;
    Operation operation;
    int code;
};

TEST(RebuildRecord, ImpossibleStretchesFailWhenPlanned) {
    Operation negative_field;
    negative_field.kind = Kind::LookupChange;
    negative_field.start = -1;
    negative_field.width = 2;
    const LookupIndex index;
    // The operation keeps a pointer, so the index has to live as long as the cases that use it.
    negative_field.lookup = &index;
    // Planning alone must throw, before there is a record. The run 2..4 cannot go right of byte 3,
    // nor the run 2..3 left of byte 3, since the target would be cut up with the run. Right of the
    // run's last byte is allowed and changes nothing, as the table of cases shows. 40000 is above
    // 32767.
    const std::vector<FailureCase> cases = {
        {"delete from a negative byte", operation_for({D, -1, 2}), code::illegal_function_call},
        {"insert after a negative byte", operation_for({I, -2, 0, 0, "x"}),
         code::illegal_function_call},
        {"move right of a byte inside the run", operation_for({M, 2, 3, 3, "", 0, 2}),
         code::illegal_function_call},
        {"move left of the run's last byte", operation_for({M, 2, 2, 3, "", 1, 2}),
         code::illegal_function_call},
        {"start beyond the 16-bit range", operation_for({D, 40000, 1}), code::overflow},
        {"a LOOKUP field before byte 1", negative_field, code::illegal_function_call},
    };
    for (const FailureCase& c : cases) {
        try {
            const Step step(c.operation);
            ADD_FAILURE() << c.what << ": no failure";
        } catch (const RunFailure& failure) {
            EXPECT_EQ(failure.code, c.code) << c.what;
            EXPECT_EQ(failure.location, where::unknown) << c.what;  // the front end's place
        }
    }
}

// The checks of the questions against the record shown.
TEST(OperationChecks, AgainstTheRecordShown) {
    EXPECT_TRUE(count_allowed(1));
    EXPECT_FALSE(count_allowed(0.9f));
    EXPECT_FALSE(count_allowed(-3));
    EXPECT_TRUE(move_target_allowed(1, 10));
    EXPECT_TRUE(move_target_allowed(10, 10));
    EXPECT_FALSE(move_target_allowed(11, 10));
    EXPECT_FALSE(move_target_allowed(0.5f, 10));
    // The last byte is start + count - 1: 8 + 3 - 1 is 10 and fits, while 9 + 3 - 1 is 11 and does
    // not.
    EXPECT_TRUE(change_allowed(8, 3, 10));  // bytes 8 to 10
    EXPECT_FALSE(change_allowed(9, 3, 10));
    EXPECT_TRUE(filter_range_allowed(2, 10, 10));
    EXPECT_TRUE(filter_range_allowed(4, 4, 10));
    EXPECT_FALSE(filter_range_allowed(5, 4, 10));
    EXPECT_FALSE(filter_range_allowed(1, 11, 10));
    // Halves round to even here too, so 2.5 gives two blanks.
    EXPECT_EQ(blanks(2.5f), "  ");
    EXPECT_THROW(blanks(40000), RunFailure);

    // Left of byte 1 means the front of the record. The run starts after its target, hence
    // AfterTarget; below, right of byte 10 in ten bytes means the end.
    const Operation front = move_operation(4, 3, 1, true, 10);
    EXPECT_TRUE(front.to_front);
    EXPECT_FALSE(front.to_end);
    EXPECT_EQ(front.run_place, Operation::RunPlace::AfterTarget);
    const Operation end = move_operation(4, 3, 10, false, 10);
    EXPECT_TRUE(end.to_end);
    EXPECT_EQ(end.run_place, Operation::RunPlace::BeforeTarget);
    // the end of the record shown, not of each record: a longer record keeps its tail after
    const Operation not_end = move_operation(4, 3, 10, false, 12);
    EXPECT_FALSE(not_end.to_end);
    EXPECT_EQ(move_operation(5, 2, 5, false, 10).run_place, Operation::RunPlace::AtTarget);
}

// A chain gives what its operations give one after another, and a Change anywhere in it
// counts the record as changed.
TEST(RebuildChain, EqualsTheOperationsOneAfterAnother) {
    // Traced on the ten letters: the delete gives ADEFGHIJ, the Change ADefGHIJ, the move of AD
    // right of byte 6 efGHADIJ, and the pad <efGHADIJ. The move is planned for 8 bytes because the
    // delete has taken two. "AB" and the empty record hold no EF, so they must come out as not
    // changed.
    const std::vector<Operation> operations = {
        operation_for({D, 2, 2}),
        operation_for({.kind = C, .search = "EF", .replacement = "ef"}),
        move_operation(1, 2, 6, false, 8),
        operation_for({LP, 0, 0, 0, "<"}),
    };
    for (const std::string& record : {letters, std::string("AB"), std::string()}) {
        std::string expected = record, next;
        bool changed = false;
        for (const Operation& op : operations) {
            // |= always evaluates its right side, so every step still runs once the record has
            // changed; || would skip the rest.
            changed |= Step(op).rebuild(expected, next);
            expected = next;
        }
        std::string out;
        EXPECT_EQ(Chain(operations).rebuild(record, out), changed) << record;
        EXPECT_EQ(out, expected) << record;
    }
    std::string out;
    EXPECT_FALSE(Chain({}).rebuild(letters, out));
    EXPECT_EQ(out, letters);
}

// A chain works out a run of cutting and filling operations once per record length and
// copies each record once; whatever the lengths that follow one another, and with Changes
// among the operations, every record is what the operations give one after another.
TEST(RebuildChain, RunsOfCuttingAndFillingMatchTheOperationsAtEveryLength) {
    // A fixed seed draws the same cases on each run, so a failing round can be repeated with the
    // same standard library.
    std::mt19937 random(1437);
    const auto pick = [&](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(random);
    };
    for (int round = 0; round < 300; ++round) {
        std::vector<Operation> operations;
        const int count = pick(1, 6);
        // Counts accepted operations: a refused move goes back here through continue and is drawn
        // again.
        while (static_cast<int>(operations.size()) < count) {
            // A move is planned for a record of 5 to 30 bytes but later applied to records of 0 to
            // 40, so it meets shorter and longer ones than it was planned for.
            const int shown = pick(5, 30);
            Operation op;
            switch (pick(0, 5)) {
                case 0:
                    op = operation_for(
                        {D, static_cast<Number>(pick(1, 12)), static_cast<Number>(pick(1, 8))});
                    break;
                case 1:
                    op = operation_for({I, static_cast<Number>(pick(1, 12)), 0, 0,
                                        std::string(static_cast<std::size_t>(pick(0, 3)), 'x')});
                    break;
                case 2:
                    op = operation_for({pick(0, 1) ? LP : RP, 0, 0, 0, pick(0, 1) ? "<" : "[]"});
                    break;
                case 3: {
                    const int start = pick(1, 10), n = pick(1, 4), target = pick(1, shown);
                    op = move_operation(static_cast<Number>(start), static_cast<Number>(n),
                                        static_cast<Number>(target), pick(0, 1) == 1,
                                        static_cast<Number>(shown));
                    try {
                        Step check(op);
                    } catch (const RunFailure&) {
                        continue;  // a target inside the run: the questions refuse it
                    }
                    break;
                }
                default:
                    // Taken for two of the six draws, so that Changes often fall between the
                    // cutting and filling operations.
                    op = operation_for({.kind = C, .search = "CD", .replacement = "cd"});
                    break;
            }
            operations.push_back(op);
        }
        const Chain chain(operations);
        // One chain and one scratch serve all twelve records, so anything kept from an earlier
        // record would show up as a wrong result in a later one.
        Chain::Scratch scratch;
        for (int record_number = 0; record_number < 12; ++record_number) {
            std::string record;
            // About a quarter of the records are forced to 10 bytes, so that the same length comes
            // back between others.
            const int length = pick(0, 3) == 0 ? 10 : pick(0, 40);
            // The alphabet repeats after Z, so a record of 30 bytes or more holds CD twice, and a
            // Change must still replace just the first.
            for (int k = 0; k < length; ++k) record += static_cast<char>('A' + k % 26);
            std::string expected = record, next;
            bool changed = false;
            for (const Operation& op : operations) {
                changed |= Step(op).rebuild(expected, next);
                expected = next;
            }
            std::string_view got = record;
            // The count of all operations asks for the whole chain. The result comes back through
            // the view, so it is compared while record and scratch are both still alive and before
            // the next record uses the scratch.
            bool got_changed = chain.rebuild_first(operations.size(), got, scratch);
            ASSERT_EQ(std::string(got), expected) << "round " << round << ", " << record;
            ASSERT_EQ(got_changed, changed);
            std::string whole;
            EXPECT_EQ(chain.rebuild(record, whole), changed);
            EXPECT_EQ(whole, expected);
        }
    }
}

}  // namespace
}  // namespace vorn
