#include "engine/lookup_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/rebuild.h"

namespace vorn {
namespace {

struct Pair {
    std::string left, right;
};

struct Table {
    std::vector<std::string> left, right;
};

Table table_of(const std::vector<Pair>& pairs) {
    Table t;
    for (const Pair& p : pairs) {
        t.left.push_back(p.left);
        t.right.push_back(p.right);
    }
    return t;
}

// The rule as it reads, pair by pair in file order: the model the index must agree with.
bool by_list(const Table& t, int start, int width, std::string& record) {
    const std::size_t from = static_cast<std::size_t>(start) - 1;
    if (from >= record.size() || width == 0) return false;
    const std::size_t length = std::min(static_cast<std::size_t>(width), record.size() - from);
    const std::string field = record.substr(from, length);
    for (std::size_t k = 0; k < t.left.size(); ++k) {
        if (t.left[k] == field) {
            std::memcpy(record.data() + from, t.right[k].data(),
                        std::min(length, t.right[k].size()));
            return true;
        }
    }
    return false;
}

// The LOOKUP change of a pass, through the index.
bool by_index(const LookupIndex& index, Number start, Number width, std::string& record) {
    Operation change;
    change.kind = Operation::Kind::LookupChange;
    change.start = start;
    change.width = width;
    change.lookup = &index;
    std::string out;
    const bool changed = Step(change).rebuild(record, out);
    record = out;
    return changed;
}

LookupIndex index_of(const Table& t) {
    LookupIndex index;
    index.build(t.left, t.right);
    return index;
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
    // a field of eight bytes can be any word, also the one that marks a free place
    {"eight bytes of 255 as an item",
     {{"\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", "12345678"}},
     1,
     "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF",
     "12345678",
     1},
    {"eight bytes of 255 as a field",
     {{"ABCDEFGH", "12345678"}},
     1,
     "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF",
     "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF",
     0},
    {"a field next to an item of eight bytes of 255",
     {{"\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", "12345678"}},
     1,
     "\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF",
     "\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF",
     0},
    {"twelve bytes of 255 as an item",
     {{std::string(12, '\xFF'), "123456789012"}},
     2,
     "x" + std::string(12, '\xFF') + "y",
     "x123456789012y",
     1},
    {"twelve bytes of 255 as a field",
     {{"ABCDEFGHIJKL", "123456789012"}},
     2,
     "x" + std::string(12, '\xFF') + "y",
     "x" + std::string(12, '\xFF') + "y",
     0},
    {"a cut field of 255s", {{"\xFF\xFF\xFF", "123"}}, 2, "x\xFF\xFF", "x\xFF\xFF", 0},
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

TEST(LookupIndex, TableOfCasesByIndexAndByTheModel) {
    for (const ApplyCase& c : apply_cases) {
        const Table table = table_of(c.pairs);
        const LookupIndex index = index_of(table);
        const int width = c.pairs.empty() ? 0 : static_cast<int>(c.pairs.back().right.size());
        std::string a = c.record, b = c.record;
        EXPECT_EQ(by_index(index, c.start, static_cast<Number>(width), a), c.changed == 1)
            << c.what;
        EXPECT_EQ(a, c.expected) << c.what << " (index)";
        EXPECT_EQ(by_list(table, static_cast<int>(c.start), width, b), c.changed == 1) << c.what;
        EXPECT_EQ(b, c.expected) << c.what << " (model)";
    }
}

TEST(LookupIndex, ThousandPairsGiveTheFirstMatchInFileOrder) {
    std::vector<Pair> pairs;
    for (int k = 0; k < 1000; ++k) {
        char left[8], right[8];
        std::snprintf(left, sizeof left, "%04d", (k * 7) % 600);  // repeats from pair 601 on
        std::snprintf(right, sizeof right, "R%03d", k);
        pairs.push_back({left, right});
    }
    const Table table = table_of(pairs);
    const LookupIndex index = index_of(table);
    for (int v = 0; v < 700; ++v) {
        char field[8];
        std::snprintf(field, sizeof field, "%04d", v);
        std::string a = std::string("<") + field + ">", b = a;
        const bool changed_a = by_list(table, 2, 4, a);
        const bool changed_b = by_index(index, 2, 4, b);
        ASSERT_EQ(a, b) << v;
        ASSERT_EQ(changed_a, changed_b) << v;
    }
}

// A field of up to eight bytes is read with the bytes beside it as one word where the record
// holds them, one of 9 to 16 bytes as two words that overlap: every place of such fields in
// short records, found or not, cut or whole, with the bytes around them left as they were.
TEST(LookupIndex, ShortFieldsAtEveryPlaceAsByTheModel) {
    const std::string text = "abcdefghijklmnopqrstuvwxyz0";
    for (int width = 1; width <= 17; ++width) {
        for (int start = 1; start <= 11; ++start) {
            for (std::size_t size = 0; size <= text.size(); ++size) {
                const std::string record = text.substr(0, size);
                const std::size_t from = static_cast<std::size_t>(start) - 1;
                const std::string field = from < size ? record.substr(from, width) : "";
                // The record's own field (cut or whole) as an item, among others of its length
                // and of the full width.
                std::vector<Pair> pairs = {{std::string(field.size(), 'x'), "?"},
                                           {field, std::string(field.size(), '#')},
                                           {std::string(width, 'y'), std::string(width, '=')}};
                for (const bool with_field : {true, false}) {
                    std::vector<Pair> used = pairs;
                    if (!with_field) used.erase(used.begin() + 1);
                    const Table table = table_of(used);
                    const LookupIndex index = index_of(table);
                    std::string a = record, b = record;
                    const bool changed_a = by_list(table, start, width, a);
                    const bool changed_b = by_index(index, start, width, b);
                    ASSERT_EQ(a, b) << width << ' ' << start << ' ' << size << ' ' << with_field;
                    ASSERT_EQ(changed_a, changed_b) << width << ' ' << start << ' ' << size;
                }
            }
        }
    }
}

// Tables of every size up to a full one, items of 1 to 20 bytes from few letters (so that
// buckets fill and long items share their first and last eight bytes), RIGHT items shorter
// or longer than their LEFT ones, records that hold an item at the field or not: the index
// gives what the model gives.
TEST(LookupIndex, RandomTablesByIndexAsByTheModel) {
    std::mt19937 random(11);
    auto text = [&](std::size_t n) {
        std::string t(n, ' ');
        for (char& c : t) c = static_cast<char>('a' + random() % 3);
        return t;
    };
    for (int round = 0; round < 60; ++round) {
        const std::size_t width = 1 + random() % 20;
        std::vector<Pair> pairs;
        const std::size_t count = random() % 1001;
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t n = random() % 4 == 0 ? random() % 21 : width;
            pairs.push_back({text(n), text(random() % 4 == 0 ? random() % 21 : n)});
        }
        pairs.push_back({text(width), text(width)});  // the last pair gives the field's width
        const Table table = table_of(pairs);
        const LookupIndex index = index_of(table);
        const int start = static_cast<int>(1 + random() % 3);
        for (int r = 0; r < 200; ++r) {
            std::string a = text(random() % 26);
            if (random() % 2 == 0) {
                const std::string& item = pairs[random() % pairs.size()].left;
                a = text(static_cast<std::size_t>(start) - 1) + item + text(random() % 4);
            }
            std::string b = a;
            const bool changed_a = by_list(table, start, static_cast<int>(width), a);
            const bool changed_b =
                by_index(index, static_cast<Number>(start), static_cast<Number>(width), b);
            ASSERT_EQ(a, b) << round << ' ' << r;
            ASSERT_EQ(changed_a, changed_b) << round << ' ' << r;
        }
    }
}

}  // namespace
}  // namespace vorn
