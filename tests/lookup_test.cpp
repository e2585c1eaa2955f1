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

std::optional<RunFailure> failure_of(auto&& f) {
    try {
        f();
    } catch (const RunFailure& failure) {
        return failure;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- the item reader

struct ItemCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> items;  // read one after another; then nothing is left
};

class LookupReader : public EditorFixture {};

TEST_F(LookupReader, ItemsOfSmallFiles) {
    const std::vector<ItemCase> cases = {
        {"a pair on one line", "A1,Z9\r\n", {"A1", "Z9"}},
        {"a pair on two lines", "A1\r\nZ9\r\n", {"A1", "Z9"}},
        {"several pairs on one line", "A,1,B,2", {"A", "1", "B", "2"}},
        {"blanks around items", "  A1 ,\tZ9  \r\n", {"A1", "Z9"}},
        {"blanks inside stay", "a b ,c d", {"a b", "c d"}},
        {"quoted items hold commas", "\"A,1\",\"B,2\"\r\n", {"A,1", "B,2"}},
        {"quoted items hold line ends and blanks", "\" x\r\ny \"  \r\nz", {" x\r\ny ", "z"}},
        {"a character after the quote begins the next item", "\"ab\"cd,e", {"ab", "cd", "e"}},
        {"a file ending inside the quotes", "\"open", {"open"}},
        {"line feeds are dropped", "A\nB,C", {"AB", "C"}},
        {"a line feed before the item is skipped", "A,\nB", {"A", "B"}},
        {"a carriage return after a line feed is data", "A\n\rB,C", {"A\rB", "C"}},
        {"a bare carriage return ends the item", "A\rB", {"A", "B"}},
        {"NUL bytes are dropped", std::string("A\0B,\"C\0D\"", 9), {"AB", "CD"}},
        {"a byte 26 ends the file",
         "A1,Z9\x1a"
         "B2,Y8",
         {"A1", "Z9"}},
        {"an empty line is an empty item", "\r\n", {""}},
        {"two commas make an empty item", "A,,B", {"A", "", "B"}},
    };
    for (const ItemCase& c : cases) {
        write_file("ITEMS.UP", c.bytes);
        RecordFile& file = files.open_read("ITEMS.UP", 1);
        for (const std::string& expected : c.items)
            EXPECT_EQ(read_lookup_item(file, 2020), expected) << c.what;
        EXPECT_TRUE(file.at_end()) << c.what;
        auto failure = failure_of([&] { read_lookup_item(file, 2070); });
        ASSERT_TRUE(failure) << c.what;
        EXPECT_EQ(failure->code, code::input_past_end) << c.what;
        EXPECT_EQ(failure->location, 2070) << c.what;
        files.close_all(0);
    }
}

TEST_F(LookupReader, AnEmptyFileHasNoItem) {
    write_file("EMPTY.UP", "");
    RecordFile& file = files.open_read("EMPTY.UP", 1);
    auto failure = failure_of([&] { read_lookup_item(file, 2020); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, code::input_past_end);
    EXPECT_EQ(failure->location, 2020);
}

TEST_F(LookupReader, AnItemLongerThanATextFailsLikeARecordTooLong) {
    // A file that never ends an item (line feeds only) must not be taken into memory whole.
    const std::string longest(32767, 'x');
    write_file("LONG.UP", longest + ",\"" + longest + "\"," + longest + "\n" + "y,z");
    RecordFile& file = files.open_read("LONG.UP", 1);
    EXPECT_EQ(read_lookup_item(file, 2020), longest);
    EXPECT_EQ(read_lookup_item(file, 2070), longest);
    auto failure = failure_of([&] { read_lookup_item(file, 2020); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, code::illegal_function_call);
    EXPECT_EQ(failure->location, 2020);
    files.close_all(0);

    write_file("QUOTED.UP", "\"" + longest + "x\"");
    RecordFile& quoted = files.open_read("QUOTED.UP", 1);
    failure = failure_of([&] { read_lookup_item(quoted, 2070); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, code::illegal_function_call);
    EXPECT_EQ(failure->location, 2070);
}

// ---------------------------------------------------------------- apply_lookup

struct Pair {
    std::string left, right;
};

void fill(LookupTable& lookup, const std::vector<Pair>& pairs) {
    lookup.left_items.assign(pairs.size() + 1, {});
    lookup.right_items.assign(pairs.size() + 1, {});
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        lookup.left_items[k + 1] = pairs[k].left;
        lookup.right_items[k + 1] = pairs[k].right;
    }
    lookup.pair_count = static_cast<Number>(pairs.size());
    lookup.index.pairs = -1;
}

struct ApplyCase {
    const char* what;
    std::vector<Pair> pairs;
    Number start;
    std::string record;
    std::string expected;
    int changed;
};

const std::vector<ApplyCase> apply_cases = {
    {"the value at the position", {{"A1", "Z9"}}, 3, "xxA1yy", "xxZ9yy", 1},
    {"another value", {{"A1", "Z9"}}, 3, "xxB1yy", "xxB1yy", 0},
    {"the value elsewhere", {{"A1", "Z9"}}, 3, "A1xxyy", "A1xxyy", 0},
    {"case counts", {{"A1", "Z9"}}, 1, "a1", "a1", 0},
    {"a record ending inside the field", {{"A1", "Z9"}}, 3, "xxA", "xxA", 0},
    {"a record ending before the field", {{"A1", "Z9"}}, 7, "xxA1", "xxA1", 0},
    {"the second pair", {{"A1", "Z9"}, {"B2", "Y8"}}, 1, "B2B2", "Y8B2", 1},
    {"the first of two equal LEFT items wins", {{"A1", "Z9"}, {"A1", "Q7"}}, 1, "A1", "Z9", 1},
    {"a replaced field is not looked up again", {{"A1", "B2"}, {"B2", "C3"}}, 1, "A1", "B2", 1},
    // the field is as wide as the last pair
    {"a short pair meets a full field", {{"A1", "Z9"}, {"BBB", "YYY"}}, 3, "xxA1y", "xxA1y", 0},
    {"a short pair meets a cut field", {{"A1", "Z9"}, {"BBB", "YYY"}}, 3, "xxA1", "xxZ9", 1},
    {"the last pair", {{"A1", "Z9"}, {"BBB", "YYY"}}, 3, "xxBBBx", "xxYYYx", 1},
    // a pair of two empty items has nothing to replace
    {"an empty pair and a short record", {{"", ""}}, 5, "abc", "abc", 0},
    {"an empty pair before a real one", {{"", ""}, {"ab", "cd"}}, 5, "abc", "abc", 0},
    {"no pairs", {}, 1, "abc", "abc", 0},
    // items longer than eight bytes that differ only after the eighth
    {"long items",
     {{"ABCDEFGH-001", "new-value-01"}, {"ABCDEFGH-002", "new-value-02"}},
     2,
     "xABCDEFGH-002y",
     "xnew-value-02y",
     1},
    {"a long item not there",
     {{"ABCDEFGH-001", "new-value-01"}, {"ABCDEFGH-002", "new-value-02"}},
     2,
     "xABCDEFGH-003y",
     "xABCDEFGH-003y",
     0},
};

TEST(ApplyLookup, TableOfCasesByIndexAndByList) {
    for (bool indexed : {true, false}) {
        for (const ApplyCase& c : apply_cases) {
            LookupTable lookup;
            fill(lookup, c.pairs);
            if (indexed) index_lookup_table(lookup);
            EditorState st;
            st.start_position = c.start;
            st.search_length =
                c.pairs.empty() ? 0 : static_cast<Number>(c.pairs.back().right.size());
            std::string record = c.record;
            apply_lookup(st, lookup, record);
            EXPECT_EQ(record, c.expected) << c.what << (indexed ? " (index)" : " (list)");
            EXPECT_EQ(st.changed_count, c.changed) << c.what << (indexed ? " (index)" : " (list)");
        }
    }
}

TEST(ApplyLookup, ThousandPairsGiveTheFirstMatchInFileOrder) {
    std::vector<Pair> pairs;
    for (int k = 0; k < 1000; ++k) {
        char left[8], right[8];
        std::snprintf(left, sizeof left, "%04d", (k * 7) % 600);  // repeats from pair 601 on
        std::snprintf(right, sizeof right, "R%03d", k);
        pairs.push_back({left, right});
    }
    LookupTable by_list, by_index;
    fill(by_list, pairs);
    fill(by_index, pairs);
    index_lookup_table(by_index);
    EditorState st;
    st.start_position = 2;
    st.search_length = 4;
    for (int v = 0; v < 700; ++v) {
        char field[8];
        std::snprintf(field, sizeof field, "%04d", v);
        std::string a = std::string("<") + field + ">", b = a;
        EditorState sa = st, sb = st;
        apply_lookup(sa, by_list, a);
        apply_lookup(sb, by_index, b);
        ASSERT_EQ(a, b) << v;
        ASSERT_EQ(sa.changed_count, sb.changed_count) << v;
    }
}

// Tables of every size up to a full one, items of 1 to 12 bytes from few letters (so that
// buckets fill and long items share their first eight bytes), RIGHT items shorter or longer
// than their LEFT ones: the index gives what the list gives.
TEST(ApplyLookup, RandomTablesByIndexAsByList) {
    std::mt19937 random(11);
    auto text = [&](std::size_t n) {
        std::string t(n, ' ');
        for (char& c : t) c = static_cast<char>('a' + random() % 3);
        return t;
    };
    for (int round = 0; round < 60; ++round) {
        const std::size_t width = 1 + random() % 12;
        std::vector<Pair> pairs;
        const std::size_t count = random() % 1001;
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t n = random() % 4 == 0 ? random() % 13 : width;
            pairs.push_back({text(n), text(random() % 4 == 0 ? random() % 13 : n)});
        }
        pairs.push_back({text(width), text(width)});  // the last pair gives the field's width
        LookupTable by_list, by_index;
        fill(by_list, pairs);
        fill(by_index, pairs);
        index_lookup_table(by_index);
        EditorState st;
        st.start_position = static_cast<Number>(1 + random() % 3);
        st.search_length = static_cast<Number>(width);
        for (int r = 0; r < 200; ++r) {
            std::string a = text(random() % 18), b = a;
            EditorState sa = st, sb = st;
            apply_lookup(sa, by_list, a);
            apply_lookup(sb, by_index, b);
            ASSERT_EQ(a, b) << round << ' ' << r;
            ASSERT_EQ(sa.changed_count, sb.changed_count) << round << ' ' << r;
        }
    }
}

TEST(ApplyLookup, ANegativeStartFails) {
    LookupTable lookup;
    fill(lookup, {{"A1", "Z9"}});
    EditorState st;
    st.start_position = -1;
    st.search_length = 2;
    std::string record = "A1";
    auto failure = failure_of([&] { apply_lookup(st, lookup, record); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, code::illegal_function_call);
}

// ---------------------------------------------------------------- the load

class LookupLoad : public EditorFixture {
  protected:
    void prepare(const std::string& table) {
        write_file("VORNLOOK.UP", table);
        write_file("IN.SDF", "xxA1yy\r\nxxB1yy\r\nA1\r\n");
        write_file("OUT.1", "");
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
    Outcome load() {
        return run([&] { load_lookup_table(editor); });
    }
    // Row text from the first row that starts with `start`, for messages printed at the cursor.
    int row_starting(const std::string& start) {
        for (int r = 1; r <= 25; ++r)
            if (row(r).rfind(start, 0) == 0) return r;
        return 0;
    }
};

TEST_F(LookupLoad, ChangesTheMatchingFieldsAndCountsThem) {
    prepare("A1,Z9\r\n");
    EXPECT_EQ(load(), Outcome::ScriptEnded);  // the completion waits for ENTER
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
    EXPECT_EQ(lookup.left_items[1], "new");
    EXPECT_EQ(lookup.right_items[1], "NEW");
    EXPECT_EQ(lookup.left_items[2], "xyz");
    EXPECT_EQ(lookup.right_items[2], "REM");
    EXPECT_EQ(read_file("OUT.1"), "xxZ9yy\r\nxxB1yy\r\nA1\r\n");
}

TEST_F(LookupLoad, ARemInTheRightPlaceIsData) {
    prepare("abc,rem\r\n");
    state.start_position = 1;
    write_file("IN.SDF", "abcd\r\n");
    load();
    EXPECT_EQ(read_file("OUT.1"), "remd\r\n");
}

TEST_F(LookupLoad, OnlyCommentsOrNothingGiveNoPairs) {
    for (const char* table : {"REM nothing here\r\n", ""}) {
        prepare(table);
        load();
        EXPECT_EQ(lookup.pair_count, 0) << table;
        EXPECT_EQ(state.search_length, 0) << table;
        EXPECT_EQ(read_file("OUT.1"), "xxA1yy\r\nxxB1yy\r\nA1\r\n") << table;
        std::remove("OUT.1");
    }
    const std::string line = "Changed 0 of 3 records. They are in: OUT.1";
    EXPECT_EQ(at(24, 16, line.size()), line);
}

TEST_F(LookupLoad, UnequalLengthsEndTheProgramAndDeleteTheOutput) {
    prepare("A1,Z9\r\nB1,Y8\r\nC1,Z99\r\n");
    EXPECT_EQ(load(), Outcome::ProgramEnded);
    int r = row_starting("Lengths of the two parts in: ");
    ASSERT_GT(r, 0);
    const std::string first = "Lengths of the two parts in: VORNLOOK.UP are not equal.";
    EXPECT_EQ(row(r).substr(0, first.size()), first);
    EXPECT_EQ(row(r + 1), std::string(80, ' '));
    EXPECT_EQ(row(r + 2).substr(0, 53), "They must be.  Check item number# 3 , Ending program.");
    EXPECT_FALSE(exists("OUT.1"));
    ASSERT_FALSE(device.tones.empty());
    EXPECT_EQ(device.tones.back(), (ToneRecord{1000, 1}));
}

TEST_F(LookupLoad, MorePairsThanTheListsHoldStopBeforeStoringThem) {
    std::string table;
    for (int k = 0; k < 26; ++k)
        table += "A" + std::to_string(k % 10) + ",Z" + std::to_string(k % 10) + "\r\n";
    prepare(table + "REM a comment after the pairs costs no place\r\n");
    lookup.left_items.assign(26, {});  // capacity 25
    lookup.right_items.assign(26, {});
    EXPECT_EQ(load(), Outcome::ProgramEnded);
    EXPECT_EQ(lookup.left_items.size(), 26u);
    EXPECT_GT(row_starting("More pairs in: VORNLOOK.UP than the LOOKUP table holds."), 0);
    EXPECT_GT(row_starting("It holds 25 pairs; start VORN-SDF with /DIM1000"), 0);
    EXPECT_FALSE(exists("OUT.1"));

    // exactly 25 pairs and a comment after them fit
    std::string fits;
    for (int k = 0; k < 25; ++k)
        fits += "A" + std::to_string(k % 10) + ",Z" + std::to_string(k % 10) + "\r\n";
    prepare(fits + "REM the end\r\n");
    EXPECT_EQ(load(), Outcome::ScriptEnded);
    EXPECT_EQ(lookup.pair_count, 25);
}

TEST_F(LookupLoad, ALeftItemAtTheEndFailsInTheRightPlace) {
    for (const char* table : {"A1,Z9\r\nB1", "A1,Z9\r\n\r\n"}) {
        prepare(table);
        auto failure = failure_of([&] { load(); });
        ASSERT_TRUE(failure) << table;
        EXPECT_EQ(failure->code, code::input_past_end);
        EXPECT_EQ(failure->location, where::lookup_read_right);
        EXPECT_EQ(lookup.pair_index, 2);
        files.close_all(0);
    }
    EXPECT_EQ(lookup.left_items[2], "");
}

TEST_F(LookupLoad, TheRecoveryNamesTheItemsBesideTheFailedRead) {
    prepare("A1,Z9\r\nB1");
    auto failure = failure_of([&] { load(); });
    ASSERT_TRUE(failure);
    console.locate(5, 1);
    EXPECT_EQ(run([&] { recover(editor, *failure); }), Outcome::ScriptEnded);  // waits for ENTER
    const std::string first = "Problem with input of RIGHT side: VORNLOOK.UP";
    const std::string second = "The last succesful Input was a LEFT side: B1";
    EXPECT_EQ(row(5).substr(0, first.size() + 1), first + " ");
    EXPECT_EQ(row(6).substr(0, second.size() + 1), second + " ");
}

TEST_F(LookupLoad, AMissingFileFailsAtItsOpen) {
    prepare("");
    state.search_data = "NOSUCH.UP";
    auto failure = failure_of([&] { load(); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, code::file_not_found);
    EXPECT_EQ(failure->location, where::lookup_open);
}

}  // namespace
}  // namespace vorn
