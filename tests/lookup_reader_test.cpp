/*
 * Checks how a lookup table file is cut into items and how the items are paired. The item tests
 * write a small file, open it and call read_lookup_item until nothing is left, then ask once more
 * to see the failure. The location number handed to each read is the one its failure must carry.
 * LookupReader stands on top of the same kind of file: next_left and next_right are called in
 * turn, and only the left call skips comments and reports the end without failing.
 */
#include "engine/lookup_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "foundation/failure.h"
#include "support/editor_fixture.h"

namespace vorn {
namespace {

using testing::EditorFixture;
using testing::failure_of;

struct ItemCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> items;  // read one after another; then nothing is left
};

class LookupItems : public EditorFixture {};

TEST_F(LookupItems, ItemsOfSmallFiles) {
    // The NUL case gives its length, 9, because a string built from the bare literal would stop at
    // the first NUL. The byte 26 case is split into two literals because B2 would otherwise be
    // read as more hex digits of the escape.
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
        // The list must be complete: after the last item the file counts as ended, even where
        // bytes still follow a byte 26.
        EXPECT_TRUE(file.at_end()) << c.what;
        // Reading on fails with 2070, not the 2020 of the reads before, so the location comes from
        // the call and not from the file.
        auto failure = failure_of([&] { read_lookup_item(file, 2070); });
        ASSERT_TRUE(failure) << c.what;
        EXPECT_EQ(failure->code, code::input_past_end) << c.what;
        EXPECT_EQ(failure->location, 2070) << c.what;
        // Closed before the next case writes the same file name again.
        files.close_all(0);
    }
}

// No bytes at all give no item, unlike a lone line end, which gives one empty item.
TEST_F(LookupItems, AnEmptyFileHasNoItem) {
    write_file("EMPTY.UP", "");
    RecordFile& file = files.open_read("EMPTY.UP", 1);
    auto failure = failure_of([&] { read_lookup_item(file, 2020); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, code::input_past_end);
    EXPECT_EQ(failure->location, 2020);
}

TEST_F(LookupItems, AnItemLongerThanATextFailsLikeARecordTooLong) {
    // A file that never ends an item (line feeds only) must not be taken into memory whole.
    const std::string longest(32767, 'x');
    // The first two items have exactly 32767 characters and are read, quotes not counted. In the
    // third the line feed is dropped, so the y after it would be character 32768 and the read
    // fails.
    write_file("LONG.UP", longest + ",\"" + longest + "\"," + longest + "\n" + "y,z");
    RecordFile& file = files.open_read("LONG.UP", 1);
    EXPECT_EQ(read_lookup_item(file, 2020), longest);
    EXPECT_EQ(read_lookup_item(file, 2070), longest);
    auto failure = failure_of([&] { read_lookup_item(file, 2020); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, code::illegal_function_call);
    EXPECT_EQ(failure->location, 2020);
    files.close_all(0);

    // Inside quotes the limit is the same: 32768 characters fail.
    write_file("QUOTED.UP", "\"" + longest + "x\"");
    RecordFile& quoted = files.open_read("QUOTED.UP", 1);
    failure = failure_of([&] { read_lookup_item(quoted, 2070); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, code::illegal_function_call);
    EXPECT_EQ(failure->location, 2070);
}

// Pairs one after another, comments in the LEFT place skipped, the end told before a LEFT
// item and a failure at the RIGHT place when the file ends after one.
TEST_F(LookupItems, PairsWithCommentsInTheLeftPlace) {
    // REMOTE is skipped as well, since its first three letters are enough. The REM after xyz
    // stands in the RIGHT place and is data. B2 has no partner, so its right read fails.
    write_file("PAIRS.UP", "REM codes\r\nA1,Z9\r\nREMOTE\r\nxyz,REM\r\nB2");
    RecordFile& file = files.open_read("PAIRS.UP", 1);
    LookupReader reader(file);
    EXPECT_EQ(reader.next_left(), "A1");
    EXPECT_EQ(reader.next_right(), "Z9");
    EXPECT_EQ(reader.next_left(), "xyz");
    EXPECT_EQ(reader.next_right(), "REM");
    EXPECT_EQ(reader.next_left(), "B2");
    auto failure = failure_of([&] { reader.next_right(); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, code::input_past_end);
    EXPECT_EQ(failure->location, where::lookup_read_right);
    // At the same end of file the left read gives nullopt, which is how a loop over pairs learns
    // to stop.
    EXPECT_EQ(reader.next_left(), std::nullopt);
}

}  // namespace
}  // namespace vorn
