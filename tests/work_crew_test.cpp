// A pass that takes its input a block at a time, its blocks rebuilt on worker threads or on the
// program's thread, writes, counts, reports and fails exactly as the same pass taking its records
// one by one, whatever the bytes and the buffers.

#include "foundation/work_crew.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "batch/size_tools.h"
#include "batch/split_glue.h"
#include "engine/lookup_index.h"
#include "engine/pass.h"
#include "foundation/failure.h"
#include "foundation/record_block.h"
#include "foundation/record_scan.h"
#include "support/editor_fixture.h"
#include "support/looking.h"
#include "support/operations.h"
#include "support/record_buffers.h"

namespace vorn {
namespace {

using Kind = Operation::Kind;
using testing::change;
using testing::op;

struct CrewOutcome {
    std::string output;
    std::uint64_t read = 0, changed = 0;
    std::vector<std::string> reports;
    std::optional<int> failure;  // the code, at the read place (3) or none
    bool operator==(const CrewOutcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const CrewOutcome& o) {
    return out << o.output.size() << " bytes, " << o.read << " read, " << o.changed << " changed, "
               << o.reports.size() << " reports, failure " << (o.failure ? *o.failure : 0);
}

using testing::Looking;

class WorkCrewTest : public testing::EditorFixture {
  protected:
    ~WorkCrewTest() override {
        g_crew_settings = CrewSettings{};
        set_record_buffer_size(std::size_t{1} << 20);
    }

    // The pass in blocks of `block` bytes on `workers` workers (0: on this thread), or with
    // its records one by one (-1).
    CrewOutcome pass(const std::vector<Operation>& operations, int workers, std::size_t block,
                     std::uint64_t every, int stop_after = -1) {
        g_crew_settings = CrewSettings{};
        if (workers >= 0) g_crew_settings = {workers, 0, block, SIZE_MAX};
        std::filesystem::remove("OUT.1");
        write_file("OUT.1", "");
        CrewOutcome outcome;
        RecordFile& input = files.open_read("IN.SDF", 1);
        RecordFile& output = files.open_append("OUT.1", 2);
        PassCounts counts;
        const PassWatch watch{
            every, [&](PassEvent event, const PassCounts& c) {
                outcome.reports.push_back(std::to_string(int(event)));
                if (event == PassEvent::Finished)
                    outcome.reports.back() += " " + std::to_string(c.read);
                if (stop_after >= 0 && outcome.reports.size() > std::size_t(stop_after))
                    throw ProgramEnd{130};
            }};
        try {
            rebuild_pass(input, output, operations, {3, 4, 5}, watch, counts);
        } catch (const RunFailure& failure) {
            EXPECT_EQ(failure.location, 3);
            outcome.failure = failure.code;
        } catch (const ProgramEnd&) {
            outcome.failure = -1;
        }
        files.close_all(6);
        outcome.output = read_file("OUT.1");
        outcome.read = counts.read;
        outcome.changed = counts.changed;
        return outcome;
    }
};

// Records of every kind the reading rule knows: plain ones, empty ones, ones that end in a
// bare carriage return, hold a line feed or a carriage return after one, bytes 0, a byte 26
// that ends the file, a record longer than 32,766 bytes; with oddity 5, runs of records of one
// length (empty ones among them) broken by records of the other kinds.
std::string mixed_input(std::mt19937& random, int records, int oddity) {
    std::string input;
    std::size_t run_length = 0;
    for (int i = 0; i < records; ++i) {
        if (oddity == 5 && random() % 40 == 0)
            run_length = random() % 3 == 0 ? random() % 3 : random() % 120;
        std::string record(oddity == 5 && random() % 30 != 0 ? run_length
                           : random() % 4 == 0               ? random() % 60
                                                             : random() % 12,
                           ' ');
        for (char& c : record) c = static_cast<char>('A' + random() % 4);
        input += record;
        const unsigned pick = random() % 100;
        if ((oddity == 1 || oddity == 5) && pick < 2) input += "x\nAB";  // a line feed inside
        // A carriage return after a line feed, inside a record.
        if ((oddity == 1 || oddity == 5) && pick == 3) input += "\n";
        if (oddity == 5 && pick == 4 && !record.empty()) input.back() = '\r';
        if (oddity == 2 && pick < 2) input += std::string(1 + random() % 5, '\0');
        input += pick % 7 == 0 ? "\r" : "\r\n";
    }
    if (oddity == 3) input.insert(input.size() / 2, 1, '\x1a');
    if (oddity == 4) input.insert(input.size() * 2 / 3, std::string(40000, 'L'));
    return input;
}

TEST_F(WorkCrewTest, BlocksOnWorkersMakeWhatOneThreadMakes) {
    LookupIndex index;
    const std::vector<std::string> left = {"BA", "DD"}, right = {"!!", "dd"};
    index.build(left, right);
    const Operation by_lookup = testing::lookup_change(index, 2, 2);
    const std::string long_fill(40, '#');
    const std::vector<std::vector<Operation>> jobs = {
        {},
        {op(Kind::Delete, 3, 5)},
        {op(Kind::Insert, 20, 0, long_fill)},
        {change("AB", "ab")},
        {by_lookup},
        {op(Kind::Delete, 2, 2), op(Kind::Insert, 30, 0, long_fill), change("CC", "cc")},
        {change("AB", "ab"), by_lookup},
        // Data that a search through a run of records finds across a record's end.
        {change("D\r\nA", "wxyz")},
        {op(Kind::Delete, 1, 1), change("\nA", "!!")},
    };
    std::mt19937 random(11);
    for (int oddity = 0; oddity <= 5; ++oddity) {
        write_file("IN.SDF", mixed_input(random, 3000, oddity));
        // Small buffers and blocks, and larger ones, and blocks long enough for long runs.
        for (const auto& [buffer, block] :
             {std::pair<std::size_t, std::size_t>{100, 64},
              std::pair<std::size_t, std::size_t>{4096, 1000},
              std::pair<std::size_t, std::size_t>{1 << 16, 1 << 16}}) {
            set_record_buffer_size(buffer);
            for (std::size_t k = 0; k < jobs.size(); ++k) {
                SCOPED_TRACE(::testing::Message() << "oddity " << oddity << ", buffer " << buffer
                                                  << ", block " << block << ", job " << k);
                const CrewOutcome alone = pass(jobs[k], -1, block, 97);
                EXPECT_EQ(pass(jobs[k], 0, block, 97), alone);
                EXPECT_EQ(pass(jobs[k], 2, block, 97), alone);
                {
                    const Looking looking;
                    EXPECT_EQ(pass(jobs[k], 3, block, 97), alone) << "looking";
                }
                if (oddity == 4) {
                    EXPECT_EQ(alone.failure, code::illegal_function_call);
                }
            }
        }
    }
}

// A block of `bytes` (plain, ending at a carriage return that ends a record) as a read buffer
// hands it over, its records from `begin` on.
RecordBlock block_of(const std::string& bytes, std::size_t begin = 0) {
    RecordBlock block;
    block.make(bytes.size());
    std::memcpy(block.bytes.get(), bytes.data(), bytes.size());
    mark_specials(block.bytes.get(), bytes.size(), block.marks.get());
    block.begin = begin;
    block.end = bytes.size();
    return block;
}

// A record as "[bytes]" and the length of the rest behind it.
void note(std::string& seen, std::string_view record, std::size_t after) {
    seen += '[';
    seen.append(record);
    seen += ']';
    seen += std::to_string(after);
}

// Each record so, and whether all were taken.
std::string walked(const RecordBlock& block) {
    std::string seen;
    const bool whole = take_block_records(
        block,
        [&](std::string_view record, std::string_view after) { note(seen, record, after.size()); });
    return seen + (whole ? "" : " too long");
}

// The same by runs; `in_runs` counts the records given in runs.
std::string by_runs(const RecordBlock& block, std::size_t& in_runs) {
    std::string seen;
    in_runs = 0;
    const bool whole = take_block_runs(
        block,
        [&](std::string_view record, std::string_view after) { note(seen, record, after.size()); },
        [&](const RecordRun& run, std::string_view after) {
            EXPECT_GT(run.count, 0u);
            EXPECT_EQ(run.first + run.count * run.stride(), after.data());
            for (std::size_t i = 0; i < run.count; ++i)
                note(seen, run.record(i), after.size() + (run.count - 1 - i) * run.stride());
            in_runs += run.count;
        });
    return seen + (whole ? "" : " too long");
}

std::string repeated(const std::string& line, int times) {
    std::string bytes;
    for (int i = 0; i < times; ++i) bytes += line;
    return bytes;
}

// Runs of one length are found where the walk finds them and only there: whatever breaks one
// (another length, a bare carriage return inside or at the end, a line feed before the carriage
// return, a record too long) gives the same records and the same end as the walk.
TEST(BlockRunsTest, RunsGiveWhatTheWalkGives) {
    const std::string ten = "ABCD\nFGHIJ\r\n";  // a line feed inside is data
    const std::string limit(max_record_length, 'x');
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t begin = 0;
        std::size_t least_in_runs = 0;  // records the runs must give at least
    };
    const std::vector<Case> cases = {
        {"one run", repeated(ten, 200), 0, 190},
        {"after a line feed", "\n" + repeated(ten, 200), 1, 190},
        {"ends the block", repeated(ten, 100) + "ABCDEFGHIJ\r", 0, 90},
        {"another length", repeated(ten, 50) + "ABCDEFGHIJK\r\n" + repeated(ten, 50), 0, 90},
        {"a bare carriage return inside", repeated(ten, 50) + "ABC\rEFGHIJ\r\n" + repeated(ten, 50),
         0, 90},
        {"a bare carriage return at the end",
         repeated(ten, 50) + "ABCDEFGHIJ\r" + repeated(ten, 50), 0, 90},
        {"a line feed before the carriage return",
         repeated(ten, 50) + "ABCDEFGHI\n\r\n" + repeated(ten, 50), 0, 90},
        {"records of no bytes", repeated("\r\n", 100) + "A\r\n" + repeated("\r\n", 100), 0, 190},
        {"a carriage return after a line feed",
         repeated("A\n\r\nB\r\n", 20) + repeated("\r\n", 40) + "e\r", 0, 30},
        {"at the length limit", repeated(limit + "\r\n", 4) + "x\r", 0, 2},
        {"past the length limit", repeated(limit + "\r\n", 3) + limit + "y\r\nz\r", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordBlock block = block_of(c.bytes, c.begin);
        std::size_t in_runs = 0;
        EXPECT_EQ(by_runs(block, in_runs), walked(block));
        EXPECT_GE(in_runs, c.least_in_runs);
    }
    // Every place of a run against the words of the marks, for lengths about a word's.
    for (const std::size_t length : {0, 1, 30, 61, 62, 63, 64, 65, 126, 127, 200}) {
        for (std::size_t skip = 0; skip < 70; skip += 3) {
            SCOPED_TRACE(::testing::Message() << "length " << length << ", skip " << skip);
            const std::string line = std::string(length, 'r') + "\r\n";
            const std::string bytes = std::string(skip, 's') + "\r\n" + repeated(line, 30) +
                                      std::string(skip % 7, 't') + "\r\n" + repeated(line, 9);
            const RecordBlock block = block_of(bytes);
            std::size_t in_runs = 0;
            EXPECT_EQ(by_runs(block, in_runs), walked(block));
            EXPECT_GE(in_runs, 28u);
        }
    }
}

// Random runs broken at random by the odd records.
TEST(BlockRunsTest, RandomRunsGiveWhatTheWalkGives) {
    std::mt19937 random(21);
    const char* const odd[] = {"\r", "x\n", "\n\r\n", "y\r", "\r\n", "zz\rz"};
    for (int round = 0; round < 300; ++round) {
        std::string bytes;
        while (bytes.size() < 3000) {
            const std::size_t length = random() % 4 == 0 ? random() % 3 : random() % 90;
            const std::string line(length, static_cast<char>('a' + random() % 3));
            for (unsigned n = random() % 40; n > 0; --n) bytes += line + "\r\n";
            bytes += odd[random() % 6];
        }
        bytes += "e\r";  // a block ends at a record's end
        const RecordBlock block = block_of(bytes);
        std::size_t in_runs = 0;
        ASSERT_EQ(by_runs(block, in_runs), walked(block)) << round;
    }
}

// The Filter on workers: the same two files, counts, answers heard in order and failures.
TEST_F(WorkCrewTest, AFilterOnWorkersSplitsAsOneThreadSplits) {
    // A listener that also takes a block's answers at once.
    struct Both {
        std::string& heard;
        void operator()(bool held) const { heard += held ? '+' : '-'; }
        void operator()(std::span<const std::uint64_t> held, std::uint64_t count) const {
            for (std::uint64_t i = 0; i < count; ++i)
                heard += (held[i / 64] >> (i % 64) & 1) ? '+' : '-';
        }
    };
    struct Asked {
        const char* data;
        bool specific;
        Number start, end;
    };
    std::size_t block = 300;
    const auto run = [&](const Asked& asked, int workers, const std::vector<Operation>& before,
                         bool bulk = false) {
        g_crew_settings = CrewSettings{};
        if (workers >= 0) g_crew_settings = {workers, 0, block, SIZE_MAX};
        for (const char* name : {"OUT.MET", "OUT.FAL"}) {
            std::filesystem::remove(name);
            write_file(name, "");
        }
        RecordFile& in = files.open_read("IN.SDF", 1);
        RecordFile& met = files.open_append("OUT.MET", 2);
        RecordFile& fal = files.open_append("OUT.FAL", 3);
        FilterCounts counts;
        std::string heard;
        try {
            const RecordFilter filter(asked.data, asked.specific, asked.start, asked.end);
            if (bulk)
                filter_pass(in, met, fal, Chain(before), filter, {4, 5, 6}, counts, Both{heard});
            else
                filter_pass(in, met, fal, Chain(before), filter, {4, 5, 6}, counts,
                            [&](bool held) { heard += held ? '+' : '-'; });
        } catch (const RunFailure& failure) {
            heard += "failure " + std::to_string(failure.code) + " at " +
                     std::to_string(failure.location);
        }
        files.close_all(7);
        return heard + "|" + std::to_string(counts.met) + "/" + std::to_string(counts.fal) + "|" +
               read_file("OUT.MET") + "|" + read_file("OUT.FAL");
    };
    // Each way a record is tested: a text within a range, one or two bytes within the first
    // sixteen, at one of the first bytes, at a later one, the empty text.
    const Asked filters[] = {{"AB", false, 2, 30}, {"ABC", false, 1, 40}, {"AB", false, 2, 12},
                             {"A", false, 3, 5},   {"A", true, 3, 3},     {"BA", true, 7, 8},
                             {"BC", true, 20, 21}, {"", true, 1, 0}};
    std::mt19937 random(12);
    for (int oddity = 0; oddity <= 5; ++oddity) {
        write_file("IN.SDF", mixed_input(random, 3000, oddity));
        // Small buffers and blocks, and for the runs of one length blocks that hold long ones.
        const std::size_t buffer = oddity == 5 ? 1 << 16 : 200;
        block = oddity == 5 ? 1 << 16 : 300;
        set_record_buffer_size(buffer);
        for (const Asked& asked : filters) {
            for (const auto& before :
                 {std::vector<Operation>{}, std::vector<Operation>{op(Kind::Delete, 1, 1)}}) {
                SCOPED_TRACE(::testing::Message()
                             << "oddity " << oddity << ", \"" << asked.data << "\" " << asked.start
                             << "-" << asked.end << ", before " << before.size());
                const std::string alone = run(asked, -1, before);
                for (const int workers : {0, 2}) {
                    EXPECT_EQ(run(asked, workers, before), alone) << workers << " workers";
                    EXPECT_EQ(run(asked, workers, before, true), alone) << workers << " workers";
                }
                const Looking looking;
                EXPECT_EQ(run(asked, 3, before, true), alone) << "looking";
            }
        }
    }
}

// The size fix and the split on workers: the same files, counts, reports and failures.
TEST_F(WorkCrewTest, BatchToolsOnWorkersWriteWhatOneThreadWrites) {
    std::size_t block = 400;
    // The split at `column`, or the size fix to `column` bytes.
    const auto run = [&](int workers, bool split, std::size_t column) {
        g_crew_settings = CrewSettings{};
        if (workers >= 0) g_crew_settings = {workers, 0, block, SIZE_MAX};
        for (const char* name : {"OUT.LEF", "OUT.RIG"}) {
            std::filesystem::remove(name);
            write_file(name, "");
        }
        RecordFile& in = files.open_read("IN.SDF", 1);
        RecordFile& left = files.open_append("OUT.LEF", 2);
        RecordFile& right = files.open_append("OUT.RIG", 3);
        int reports = 0;
        const BatchProgress progress = [&] { ++reports; };
        std::string outcome;
        try {
            outcome = std::to_string(split ? split_records(in, left, right, column, progress)
                                           : fix_sizes(in, left, Number(column), 46, progress));
        } catch (const RunFailure& failure) {
            outcome = "failure " + std::to_string(failure.code) + " at " +
                      std::to_string(failure.location) + " in " + failure.file;
        }
        files.close_all(7);
        return outcome + "|" + std::to_string(reports) + "|" + read_file("OUT.LEF") + "|" +
               read_file("OUT.RIG");
    };
    std::mt19937 random(13);
    for (int oddity = 0; oddity <= 5; ++oddity) {
        write_file("IN.SDF", mixed_input(random, 6000, oddity));
        // Small buffers and blocks, and for the runs of one length blocks that hold long ones.
        set_record_buffer_size(oddity == 5 ? 1 << 16 : 150);
        block = oddity == 5 ? 1 << 16 : 400;
        // The split at a column before most records' ends and at one past the stretch a
        // record's half is copied in at once; the size fix to a length that cuts most records
        // and to one that pads them by more than a wide move.
        for (const auto& [split, column] :
             {std::pair<bool, std::size_t>{false, 7}, {false, 90}, {true, 5}, {true, 40}}) {
            SCOPED_TRACE(::testing::Message()
                         << "oddity " << oddity << ", split " << split << " at " << column);
            const std::string alone = run(-1, split, column);
            EXPECT_EQ(run(0, split, column), alone);
            EXPECT_EQ(run(2, split, column), alone);
            const Looking looking;
            EXPECT_EQ(run(3, split, column), alone) << "looking";
        }
    }
}

// A stop heard at a report ends the pass with whole records written, all of them counted.
TEST_F(WorkCrewTest, AStopLeavesWholeRecordsCounted) {
    std::string input;
    for (int i = 0; i < 5000; ++i) input += "record" + std::to_string(i) + "\r\n";
    write_file("IN.SDF", input);
    set_record_buffer_size(512);
    struct Case {
        int workers, stop_after;
        bool looking;
    };
    for (const auto& [workers, stop_after, looking] :
         {Case{2, 1, false}, Case{2, 3, false}, Case{2, 10, false}, Case{0, 3, false},
          Case{3, 1, true}, Case{3, 10, true}}) {
        SCOPED_TRACE(::testing::Message() << workers << " workers, stop after " << stop_after
                                          << (looking ? ", looking" : ""));
        std::optional<Looking> look;
        if (looking) look.emplace();
        const CrewOutcome crew = pass({op(Kind::Delete, 1, 2)}, workers, 512, 100, stop_after);
        ASSERT_EQ(crew.failure, -1);
        std::string expected;
        for (std::uint64_t i = 0; i < crew.read; ++i)
            expected += ("record" + std::to_string(i)).substr(2) + "\r\n";
        EXPECT_EQ(crew.output, expected);
        EXPECT_GE(crew.read, 100u * std::uint64_t(stop_after - 1));
    }
}

// A task that no worker has begun is run by the thread that waits for it, at once: with the only
// worker held up by another task, waiting for it would wait for that task too.
TEST(WorkCrewHelpTest, ATaskNoWorkerBeganRunsOnTheThreadThatWaits) {
    const std::unique_ptr<WorkCrew> crew = WorkCrew::start(1);
    ASSERT_TRUE(crew);
    std::mutex mutex;
    std::condition_variable changed;
    bool begun = false, release = false;
    WorkCrew::Task holding;
    holding.run = [&] {
        std::unique_lock lock(mutex);
        begun = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
    };
    // The only worker held by a task while `waited` is handed over and waited for.
    const auto while_held = [&](WorkCrew::Task& waited, auto&& wait) {
        {
            std::lock_guard lock(mutex);
            begun = release = false;
        }
        crew->hand(holding);
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return begun; });
        }
        crew->hand(waited);
        wait();
        {
            std::lock_guard lock(mutex);
            release = true;
        }
        changed.notify_all();
        crew->wait(holding);
    };
    WorkCrew::Task second;
    std::thread::id ran_on;
    second.run = [&] { ran_on = std::this_thread::get_id(); };
    while_held(second, [&] { crew->wait(second); });
    EXPECT_EQ(ran_on, std::this_thread::get_id());
    // Run here, a task that runs out of memory fails here as it would from a worker.
    WorkCrew::Task failing;
    failing.run = [] { throw std::bad_alloc(); };
    while_held(failing, [&] { EXPECT_THROW(crew->wait(failing), std::bad_alloc); });
}

}  // namespace
}  // namespace vorn
