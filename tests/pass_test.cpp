/*
 * Runs whole files of records through the engine's rebuilding and filtering passes and compares
 * the files and counts that come out. The larger tests take random but repeatable records and
 * compare the pass with a simpler way to the same result: one pass for each operation, or each
 * record rebuilt alone. They repeat this with several record buffer sizes, because the result must
 * not depend on where a buffer ends. The others cover the reports made during a pass, a pass
 * stopped by an exception, a plan that cannot be carried out, and a filter placed after a chain.
 */
#include "engine/pass.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/lookup_index.h"
#include "foundation/failure.h"
#include "support/editor_fixture.h"
#include "support/operations.h"
#include "support/record_buffers.h"

namespace vorn {
namespace {

using Kind = Operation::Kind;

using testing::change;
using testing::op;

class PassTest : public testing::EditorFixture {
  protected:
    // One pass of `operations` from one file to another; gives the counts.
    PassCounts pass(const std::string& in, const std::string& out,
                    const std::vector<Operation>& operations, const PassWatch& watch = {}) {
        // The output is opened for appending, so it is emptied first. Otherwise a second pass to
        // the same name would add to the records of the one before.
        write_file(out, "");
        RecordFile& input = files.open_read(in, 1);
        RecordFile& output = files.open_append(out, 2);
        PassCounts counts;
        rebuild_pass(input, output, operations, {3, 4, 5}, watch, counts);
        // Closing comes before the callers read the output back. If the pass throws, this line is
        // skipped, and a test that expects the failure has to close the files itself.
        files.close_all(6);
        return counts;
    }
};

// A chain in one pass writes what the same operations write as passes one after another,
// whatever the buffer, and counts a record changed where any Change of it replaced data.
TEST_F(PassTest, AChainEqualsPassesOneAfterAnother) {
    // The buffer size is set through a free function and would carry over into later tests. The
    // destructor puts it back however the test is left, by an exception too.
    struct Restore {
        ~Restore() { set_record_buffer_size(std::size_t{1} << 20); }
    } restore;
    // The fixed seed gives the same records on every run, so a failure can be repeated.
    std::mt19937 random(3);
    std::string input;
    for (int i = 0; i < 300; ++i) {
        // About one record in eight has 20 to 49 bytes and the rest 0 to 11, so many are empty or
        // too short for the positions that the operations name.
        std::string record(random() % 8 == 0 ? 20 + random() % 30 : random() % 12, ' ');
        // With four letters only, two-letter search texts turn up often enough for the Changes to
        // find work.
        for (char& c : record) c = static_cast<char>('A' + random() % 4);
        input += record + "\r\n";
    }
    write_file("IN.SDF", input);
    LookupIndex index;
    const std::vector<std::string> left = {"BA", "DD"}, right = {"!!", "dd"};
    // The two lists are matched by position: BA stands beside !! and DD beside dd.
    index.build(left, right);
    const Operation by_lookup = testing::lookup_change(index, 2, 2);
    // Order matters in these chains, because each step works on the record left by the one before.
    // In the third, the pad moves every byte one place to the right before the lookup and the
    // Change see it.
    const std::vector<std::vector<Operation>> chains = {
        {op(Kind::Delete, 2, 2), op(Kind::RightPad, 0, 0, "--")},
        {change("AB", "ab"), move_operation(1, 2, 5, false, 10), op(Kind::Insert, 3, 0, "xy")},
        {op(Kind::LeftPad, 0, 0, "<"), by_lookup, change("CC", "cc")},
        {by_lookup, op(Kind::Delete, 1, 1)},
    };
    // Seven bytes are fewer than many of the records hold, so these run across several buffers.
    // The large size takes the whole input at once.
    for (std::size_t buffer : {std::size_t{7}, std::size_t{1} << 20}) {
        set_record_buffer_size(buffer);
        for (std::size_t k = 0; k < chains.size(); ++k) {
            SCOPED_TRACE(::testing::Message() << "buffer " << buffer << ", chain " << k);
            std::string name = "IN.SDF";
            std::uint64_t changed_somewhere = 0;
            // Builds the expected file the slow way, each operation as its own pass that reads the
            // file written by the previous one.
            for (std::size_t i = 0; i < chains[k].size(); ++i) {
                const std::string next = "STEP." + std::to_string(i + 1);
                changed_somewhere += pass(name, next, {chains[k][i]}).changed;
                name = next;
            }
            const PassCounts counts = pass("IN.SDF", "CHAIN.1", chains[k]);
            EXPECT_EQ(read_file("CHAIN.1"), read_file(name));
            EXPECT_EQ(counts.read, 300u);
            // Changes in different steps may fall on the same record.
            EXPECT_LE(counts.changed, changed_somewhere);
            // The sum over the steps may count one record several times, so it is only an upper
            // limit. Whether anything changed at all must still agree exactly.
            EXPECT_EQ(counts.changed == 0, changed_somewhere == 0);
        }
    }
}

// A pass writes for each record what the operations make of that record alone, whatever the
// buffers: records that end near a buffer's end, stretches and fill texts of either side of
// 32 bytes (copied in wide moves from the read buffer), short and long records in turn.
TEST_F(PassTest, APassWritesWhatEachRecordAloneBecomes) {
    struct Restore {
        ~Restore() { set_record_buffer_size(std::size_t{1} << 20); }
    } restore;
    std::mt19937 random(5);
    std::string input;
    std::vector<std::string> records;
    for (int i = 0; i < 400; ++i) {
        // The lengths lie on and around 32 and 64, with empty, very short and long records between
        // them.
        const std::size_t lengths[] = {0, 1, 9, 10, 31, 32, 33, 47, 64, 65, 200};
        std::string record(lengths[random() % std::size(lengths)], ' ');
        for (char& c : record) c = static_cast<char>('A' + random() % 4);
        records.push_back(record);
        input += record + "\r\n";
    }
    write_file("IN.SDF", input);
    // Longer than 32 bytes, unlike the short fills in the list below, so the jobs cover both sides
    // of that size.
    const std::string long_fill(40, '#');
    // Several jobs name positions that the shorter records do not reach, so the pass must treat
    // those records just as the single rebuild does.
    const std::vector<std::vector<Operation>> jobs = {
        {op(Kind::Delete, 3, 5)},
        {op(Kind::Delete, 1, 31)},
        {op(Kind::Insert, 9, 0, "xyz")},
        {op(Kind::Insert, 20, 0, long_fill)},
        {op(Kind::LeftPad, 0, 0, long_fill)},
        {op(Kind::RightPad, 0, 0, "--")},
        {move_operation(2, 30, 40, false, 70)},
        {change("AB", "ab")},
        {op(Kind::Delete, 2, 2), op(Kind::Insert, 30, 0, long_fill), change("CC", "cc")},
    };
    for (std::size_t buffer :
         {std::size_t{7}, std::size_t{100}, std::size_t{1000}, std::size_t{1} << 20}) {
        set_record_buffer_size(buffer);
        for (std::size_t k = 0; k < jobs.size(); ++k) {
            SCOPED_TRACE(::testing::Message() << "buffer " << buffer << ", job " << k);
            // This chain works on one record in memory, with no files or read buffers. Its results
            // are the standard the pass is measured against.
            const Chain chain(jobs[k]);
            std::string expected, rebuilt;
            std::uint64_t changed = 0;
            for (const std::string& record : records) {
                // The result tells whether a Change replaced data in this record, so the sum is
                // the exact count expected of the pass.
                changed += chain.rebuild(record, rebuilt) ? 1 : 0;
                expected += rebuilt + "\r\n";
            }
            const PassCounts counts = pass("IN.SDF", "OUT.1", jobs[k]);
            EXPECT_EQ(read_file("OUT.1"), expected);
            EXPECT_EQ(counts.read, records.size());
            EXPECT_EQ(counts.changed, changed);
            std::filesystem::remove("OUT.1");
        }
        // The Filter sends each record on as it stands, to the file its test picks.
        const RecordFilter filter("AB", false, 1, 40);
        std::string expected_met, expected_fal, heard, expected_heard;
        for (const std::string& record : records) {
            const bool held = filter.holds(record);
            (held ? expected_met : expected_fal) += record + "\r\n";
            expected_heard += held ? '+' : '-';
        }
        write_file("OUT.MET", "");
        write_file("OUT.FAL", "");
        RecordFile& in = files.open_read("IN.SDF", 1);
        RecordFile& met = files.open_append("OUT.MET", 2);
        RecordFile& fal = files.open_append("OUT.FAL", 3);
        FilterCounts counts;
        // An empty chain leaves the records as they are, so the filter sees the input itself. The
        // callback notes each decision, which lets the order be checked as well as the two files.
        filter_pass(in, met, fal, Chain({}), filter, {4, 5, 6}, counts,
                    [&](bool held) { heard += held ? '+' : '-'; });
        files.close_all(7);
        EXPECT_EQ(read_file("OUT.MET"), expected_met);
        EXPECT_EQ(read_file("OUT.FAL"), expected_fal);
        EXPECT_EQ(heard, expected_heard);
        // Each record goes to exactly one of the two files, so the counts add up to the input.
        EXPECT_EQ(counts.met + counts.fal, records.size());
        std::filesystem::remove("OUT.MET");
        std::filesystem::remove("OUT.FAL");
    }
}

// The empty record in the middle must survive as a bare line end and be counted like the others.
TEST_F(PassTest, NoOperationsCopyTheRecords) {
    write_file("IN.SDF", "ab\r\n\r\ncd\r\n");
    const PassCounts counts = pass("IN.SDF", "OUT.1", {});
    EXPECT_EQ(read_file("OUT.1"), "ab\r\n\r\ncd\r\n");
    EXPECT_EQ(counts.read, 3u);
}

TEST_F(PassTest, ReportsAtTheFirstRecordEveryBlockAndTheEnd) {
    write_file("IN.SDF", "a\r\nb\r\nc\r\nd\r\ne\r\n");
    std::vector<std::string> heard;
    const PassWatch watch{2, [&](PassEvent event, const PassCounts& counts) {
                              // The names are picked by the numeric value of the event, so their
                              // order must follow the order of the enumerators.
                              const char* names[] = {"first", "progress", "finished"};
                              heard.push_back(names[static_cast<int>(event)] + std::string(" ") +
                                              std::to_string(counts.read) + "/" +
                                              std::to_string(counts.changed));
                          }};
    pass("IN.SDF", "OUT.1", {change("c", "C")}, watch);
    // With a block of 2, five records give reports after 1, 2, 4 and 5. The change in record 3
    // first shows in the report after record 4.
    EXPECT_EQ(heard, (std::vector<std::string>{"first 1/0", "progress 2/0", "progress 4/1",
                                               "finished 5/1"}));
    heard.clear();
    write_file("EMPTY.SDF", "");
    pass("EMPTY.SDF", "OUT.2", {change("c", "C")}, watch);
    // Without a first record there is no report at all, not even the final one.
    EXPECT_TRUE(heard.empty());
}

// A report that throws ends the pass there; what was counted stands and what was written
// stays in the output.
TEST_F(PassTest, AReportThatThrowsStopsThePass) {
    write_file("IN.SDF", "a\r\nb\r\nc\r\nd\r\n");
    write_file("OUT.1", "");
    RecordFile& input = files.open_read("IN.SDF", 1);
    RecordFile& output = files.open_append("OUT.1", 2);
    // Declared outside the call and filled in by reference, so the counts can still be read after
    // the exception.
    PassCounts counts;
    const PassWatch stop{2, [](PassEvent event, const PassCounts&) {
                             if (event == PassEvent::Progress) throw ProgramEnd{130};
                         }};
    EXPECT_THROW(rebuild_pass(input, output, {}, {3, 4, 5}, stop, counts), ProgramEnd);
    files.close_all(6);
    EXPECT_EQ(counts.read, 2u);
    // The report comes after the second record is handled, so two records are counted and both are
    // in the file once it is closed. Records 3 and 4 are never written.
    EXPECT_EQ(read_file("OUT.1"), "a\r\nb\r\n");
}

TEST_F(PassTest, AnImpossiblePlanFailsAtItsPlaceOnceARecordIsRead) {
    write_file("IN.SDF", "ABCDEFGHIJ\r\n");
    // The run is bytes 2 to 4, and the target, right of byte 3, lies inside it, so there is no
    // place to put the run.
    const Operation inside = move_operation(2, 3, 3, false, 10);  // right of a byte of the run
    try {
        pass("IN.SDF", "OUT.1", {op(Kind::Delete, 1, 1), inside});
        ADD_FAILURE() << "no failure";
    } catch (const RunFailure& failure) {
        EXPECT_EQ(failure.code, code::illegal_function_call);
        // The third of the places that pass() hands to the engine, {3, 4, 5}. The possible Delete
        // ahead of the Move does not change where the failure is reported.
        EXPECT_EQ(failure.location, 5);
    }
    // The exception left pass() before its own closing line, so the files are closed here before
    // the output is read.
    files.close_all(0);
    EXPECT_EQ(read_file("OUT.1"), "");
    write_file("EMPTY.SDF", "");
    EXPECT_EQ(pass("EMPTY.SDF", "OUT.2", {inside}).read, 0u);  // nothing read, nothing planned
}

TEST_F(PassTest, AFilterAfterAChainTestsTheRebuiltRecord) {
    write_file("IN.SDF", "xxABxx\r\nABAB\r\nzzzz\r\n");
    write_file("OUT.MET", "");
    write_file("OUT.FAL", "");
    RecordFile& input = files.open_read("IN.SDF", 1);
    RecordFile& met = files.open_append("OUT.MET", 2);
    RecordFile& fal = files.open_append("OUT.FAL", 3);
    const std::vector<Operation> before = {op(Kind::Delete, 1, 2)};
    FilterCounts counts;
    std::string heard;
    // The filter looks for AB in bytes 1 to 2 after the Delete has cut the first two bytes. xxABxx
    // becomes ABxx and passes, although its original text has xx in that place. ABAB becomes AB
    // and passes too, while zzzz becomes zz and fails.
    filter_pass(input, met, fal, Chain(before), RecordFilter("AB", true, 1, 2), {4, 5, 6}, counts,
                [&](bool held) { heard += held ? '+' : '-'; });
    files.close_all(7);
    EXPECT_EQ(read_file("OUT.MET"), "ABxx\r\nAB\r\n");
    EXPECT_EQ(read_file("OUT.FAL"), "zz\r\n");
    EXPECT_EQ(counts.met, 2u);
    EXPECT_EQ(counts.fal, 1u);
    EXPECT_EQ(heard, "++-");
}

}  // namespace
}  // namespace vorn
