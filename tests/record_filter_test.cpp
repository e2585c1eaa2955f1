/*
 * Checks the answer of RecordFilter to one question: does a text stand at a given place, or within
 * a given range, of a record. Two tables hold hand-picked edges, and three random tests compare
 * the filter with matches_by_rule, a plain model built on std::string::find. The last two random
 * tests repeat their questions at each level that simd_levels() lists, one with no spare byte
 * after the record and one with readable bytes after it. The generators have fixed seeds, and a
 * mismatch there prints the whole question.
 */
#include "engine/record_filter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/simd_levels.h"

namespace vorn {
namespace {

// Positions count from 1 and the end byte is included. In the specific rows the end is always
// start + length - 1, so an empty text at byte 1 has the end 0.
struct MatchCase {
    const char* what;
    std::string data;
    bool specific;
    Number start, end;
    std::string record;
    bool holds;
};

TEST(RecordFilter, BothModes) {
    // Only the first occurrence counts. In "ABxxAB" with the range 2 to 6 the second "AB" lies at
    // bytes 5 to 6 and would fit, yet the answer is false because the first one starts at byte 1.
    const std::vector<MatchCase> cases = {
        {"specific: at the position", "AB", true, 3, 4, "xxABxx", true},
        {"specific: first occurrence elsewhere", "AB", true, 3, 4, "ABAB", false},
        {"specific: not there", "AB", true, 3, 4, "xxxxxx", false},
        {"specific: one byte late", "AB", true, 3, 4, "xxxABx", false},
        {"specific: a record too short", "AB", true, 3, 4, "xxA", false},
        {"specific: a position that is no whole byte", "AB", true, 2.5f, 3.5f, "xABx", false},
        {"anywhere: ending at the end byte", "AB", false, 1, 6, "xxxxAB", true},
        {"anywhere: ending past the end byte", "AB", false, 1, 6, "xxxxxAB", false},
        {"anywhere: at the start byte", "AB", false, 2, 6, "xABxxx", true},
        {"anywhere: first occurrence before the start", "AB", false, 2, 6, "ABxxAB", false},
        {"anywhere: not there", "AB", false, 1, 6, "xxxxxx", false},
        {"case counts", "ab", false, 1, 6, "xxABxx", false},
        {"empty text: byte 1 of a record", "", true, 1, 0, "abc", true},
        {"empty text: never in an empty record", "", true, 1, 0, "", false},
        {"empty text: not at byte 2", "", true, 2, 1, "abc", false},
        {"empty text anywhere from byte 1", "", false, 1, 5, "abc", true},
    };
    for (const MatchCase& c : cases) {
        const RecordFilter filter(c.data, c.specific, c.start, c.end);
        EXPECT_EQ(filter.holds(c.record), c.holds) << c.what;
    }
}

// What one random round asks. The same four values go to the filter and to matches_by_rule, so
// both answer the same question.
struct Question {
    std::string data;
    bool specific = false;
    Number start = 0, end = 0;
};

// The rule as it reads: the first occurrence anywhere in the record, then its place.
bool matches_by_rule(const Question& q, const std::string& record) {
    // Needed because find gives 0 for an empty text in an empty record, which would become
    // position 1 and match a start of 1.
    if (record.empty()) return false;
    const std::size_t found = record.find(q.data);
    if (found == std::string::npos) return false;
    // From an offset counted from 0 to a position counted from 1, as a Number, so that a start of
    // 2.5 can be compared and equals no position.
    const Number p = static_cast<Number>(found + 1);
    if (q.specific) return p == q.start;
    // The last byte covered: "AB" found at 5 gives 5 + 2 - 1 = 6. An empty text found at 1 gives
    // 0, so an end of 0 is already enough for it.
    const Number last = p + static_cast<Number>(q.data.size()) - 1;
    return p >= q.start && last <= q.end;
}

TEST(RecordFilter, RandomRecordsFollowTheRule) {
    std::mt19937 random(7);
    // Negative, fractional and zero places are there on purpose, and 12 and 40 lie past every
    // record here, which has at most nine bytes.
    const Number places[] = {-1, 0, 0.5f, 1, 1.5f, 2, 3, 4, 5, 6, 7, 8, 9, 12, 40};
    for (int i = 0; i < 20000; ++i) {
        Question q;
        std::string record(random() % 10, ' ');
        // With two letters only, hits, misses and repeated occurrences all come up often in such
        // short records.
        for (char& c : record) c = static_cast<char>('a' + random() % 2);
        q.data = std::string(random() % 4, ' ');
        for (char& c : q.data) c = static_cast<char>('a' + random() % 2);
        q.specific = random() % 2 == 0;
        q.start = places[random() % std::size(places)];
        // Drawn without regard to start, so reversed ranges occur, and in the specific mode the
        // end may disagree with the text's length without changing the answer.
        q.end = places[random() % std::size(places)];
        const RecordFilter filter(q.data, q.specific, q.start, q.end);
        ASSERT_EQ(filter.holds(record), matches_by_rule(q, record))
            << '"' << q.data << "\" in \"" << record << "\" " << q.specific << ' ' << q.start << ' '
            << q.end;
    }
}

// The edges of the searches that look past the range to the record's end and at sixteen
// places at most without a call.
TEST(RecordFilter, EdgesOfTheShortSearch) {
    const std::string seventeen = "xxxxxxxxxxxxxxxxAB";  // "AB" at byte 17
    // Ranges are judged by the last byte too: "ABC" at byte 3 ends at 5, past the end 4.
    // Occurrences may also overlap: in sixteen x's and "BBB", "BB" is found first at 17, so the
    // question about 18 fails.
    const std::vector<MatchCase> cases = {
        {"anywhere: at the very end of a long record", "AB", false, 1, 40,
         std::string(38, 'x') + "AB", true},
        {"anywhere: a range past a short record", "AB", false, 3, 40, "xxAB", true},
        {"anywhere: a range past a short record, before the start", "AB", false, 3, 40, "xAB",
         false},
        {"anywhere: a text longer than the range", "ABC", false, 3, 4, "xxABCx", false},
        {"anywhere: the text just after the end, in the bytes still read", "AB", false, 1, 9,
         "xxxxxxxxAB", false},
        {"anywhere: a first occurrence before the start, far from it", "AB", false, 30, 40,
         "AB" + std::string(30, 'x') + "AB", false},
        {"specific: at byte 17", "AB", true, 17, 18, seventeen, true},
        {"specific: at byte 17 after one at byte 1", "AB", true, 17, 18, "AB" + seventeen.substr(2),
         false},
        {"specific: at byte 17 after one at byte 9", "AB", true, 17, 18,
         std::string(8, 'x') + "AB" + std::string(6, 'x') + "AB", false},
        {"specific: at byte 18 after one at byte 17", "BB", true, 18, 19,
         seventeen.substr(0, 16) + "BBB", false},
        {"specific: a text of 19 bytes at byte 2", "xxxxxxxxxxxxxxxxxAB", true, 2, 20,
         "y" + std::string(17, 'x') + "AB", true},
    };
    for (const MatchCase& c : cases) {
        const RecordFilter filter(c.data, c.specific, c.start, c.end);
        EXPECT_EQ(filter.holds(c.record), c.holds) << c.what;
    }
}

// Records up to fifty bytes and texts up to twenty, so that every way of the search is taken,
// at every level of vector instructions.
TEST(RecordFilter, LongerRecordsFollowTheRuleAtEveryLevel) {
    // Declared outside the loop so that it outlives every change of level, also when a failed
    // ASSERT leaves the test early.
    SimdLevelRestored restored;
    const Number places[] = {-1, 0, 1, 2, 3, 7, 8, 9, 10, 16, 17, 18, 24, 33, 34, 50, 60};
    for (const SimdLevel level : simd_levels()) {
        set_simd_level(level);
        // Seeded anew for each level, so that all levels answer the same 20000 questions.
        std::mt19937 random(11);
        for (int i = 0; i < 20000; ++i) {
            Question q;
            // About a quarter of the texts have 1 to 20 bytes and the rest 1 to 3. None is empty
            // here.
            q.data = std::string(1 + random() % (random() % 4 == 0 ? 20 : 3), ' ');
            for (char& c : q.data) c = static_cast<char>('a' + random() % 2);
            std::string record(random() % 51, ' ');
            for (char& c : record) c = static_cast<char>('a' + random() % 2);
            // Long texts would hardly ever occur by chance, so about half the rounds try to plant
            // one. The size check keeps the unsigned subtraction from wrapping: 50 bytes and a
            // text of 20 allow the offsets 0 to 30.
            if (random() % 2 == 0 && record.size() >= q.data.size()) {
                const std::size_t at = random() % (record.size() - q.data.size() + 1);
                record.replace(at, q.data.size(), q.data);
            }
            q.specific = random() % 2 == 0;
            q.start = places[random() % std::size(places)];
            // A specific question gets the end that belongs to its start: 17 with a text of two
            // bytes gives 18.
            q.end = q.specific ? q.start + static_cast<Number>(q.data.size()) - 1
                               : places[random() % std::size(places)];
            // In a block of exactly its size, so that a read past it is caught (ASan).
            const std::unique_ptr<char[]> exact(new char[record.size()]);
            std::memcpy(exact.get(), record.data(), record.size());
            const RecordFilter filter(q.data, q.specific, q.start, q.end);
            // The view covers the exact block and not the string, since std::string keeps a
            // terminating zero after its bytes, which would hide a read one byte too far.
            ASSERT_EQ(filter.holds(std::string_view(exact.get(), record.size())),
                      matches_by_rule(q, record))
                << static_cast<int>(level) << " \"" << q.data << "\" in \"" << record << "\" "
                << q.specific << ' ' << q.start << ' ' << q.end;
        }
    }
}

// A record with room after it (as in a read buffer or a block) is tested without a look at its
// length where it can: the bytes after it, here often the text itself, never change the answer.
// Every shape of test is taken, at every level of vector instructions.
TEST(RecordFilter, BytesAfterARecordWithRoomNeverCount) {
    SimdLevelRestored restored;
    const Number places[] = {-1, 0, 1, 2, 3, 5, 7, 8, 9, 12, 16, 17, 18, 20, 33};
    for (const SimdLevel level : simd_levels()) {
        set_simd_level(level);
        std::mt19937 random(17);
        // Counts the filters by the number of their shape, so every shape must be numbered below
        // 6. It starts from zero at each level.
        int shapes[6] = {};
        for (int i = 0; i < 40000; ++i) {
            Question q;
            q.data = std::string(random() % 4, ' ');
            for (char& c : q.data) c = static_cast<char>('a' + random() % 2);
            std::string record(random() % 24, ' ');
            for (char& c : record) c = static_cast<char>('a' + random() % 2);
            q.specific = random() % 2 == 0;
            q.start = places[random() % std::size(places)];
            q.end = q.specific ? q.start + static_cast<Number>(q.data.size()) - 1
                               : places[random() % std::size(places)];
            // The record, then the room the reads leave after it, of the same bytes.
            std::string bytes = record + std::string(wide_slack, ' ');
            // A text may thus begin in the record and end in the room: the record "ba" followed by
            // "b" shows "ab" at byte 2, which must not count.
            for (std::size_t k = record.size(); k < bytes.size(); ++k)
                bytes[k] = static_cast<char>('a' + random() % 2);
            const RecordFilter filter(q.data, q.specific, q.start, q.end);
            ++shapes[static_cast<int>(filter.shape())];
            // with_shape hands over an object whose type carries the shape as a constant, so it
            // can serve as a template argument. The true goes with the wide_slack readable bytes
            // prepared above, while the view keeps the record's own length.
            const bool held = filter.with_shape([&](auto shape) {
                return filter.test().holds<decltype(shape)::value, true>(
                    std::string_view(bytes.data(), record.size()));
            });
            ASSERT_EQ(held, matches_by_rule(q, record))
                << static_cast<int>(level) << " \"" << q.data << "\" in \"" << record << "\" "
                << q.specific << ' ' << q.start << ' ' << q.end;
        }
        // Agreement proves nothing for a shape that was hardly drawn, so each must have come up
        // more than 100 times at this level.
        for (const int tested : shapes) EXPECT_GT(tested, 100);
    }
}

}  // namespace
}  // namespace vorn
