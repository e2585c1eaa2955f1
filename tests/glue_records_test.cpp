// The glue with the second file's records taken ahead from its read buffer, against the reading
// rule line by line, with buffers small enough that records lie across their ends.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "batch/split_glue.h"
#include "foundation/failure.h"
#include "foundation/locations.h"
#include "foundation/work_crew.h"
#include "support/record_buffers.h"
#include "support/reference_records.h"
#include "support/scratch_folder.h"
#include "support/simd_levels.h"

namespace vorn {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

class GlueRecordsTest : public testing::ScratchFolderTest {
  protected:
    ~GlueRecordsTest() override { g_crew_settings = CrewSettings{}; }

    // The glue on the program's thread alone, and on workers with blocks of a few records
    // and of many (whatever the length of the records).
    static std::vector<CrewSettings> crews() {
        return {CrewSettings{}, {2, 0, 300, SIZE_MAX}, {3, 0, 4000, SIZE_MAX}};
    }

    // The glued file's bytes and the failure's code and location (0 when none).
    struct Result {
        std::string bytes;
        int code = 0, location = 0;
        std::uint64_t progress = 0;  // reports heard
        bool operator==(const Result&) const = default;
    };
    friend std::ostream& operator<<(std::ostream& out, const Result& r) {
        return out << ::testing::PrintToString(r.bytes) << ", failure " << r.code << " at "
                   << r.location << ", " << r.progress << " reports";
    }

    Result glued(std::string_view left, std::string_view right, bool with_progress) {
        std::ofstream(path("r.sdf"), std::ios::binary).write(right.data(), std::ssize(right));
        return glued(left, -1, with_progress);
    }
    // The same with the second file read from the descriptor `second_fd` (when not -1).
    Result glued(std::string_view left, int second_fd, bool with_progress) {
        std::ofstream(path("l.sdf"), std::ios::binary).write(left.data(), std::ssize(left));
        Result r;
        {
            RecordFiles files;
            files.set_name_rule(NameRule::Exact);
            RecordFile& first = files.open_read(path("l.sdf"), where::batch_open_input);
            RecordFile& second =
                second_fd == -1 ? files.open_read(path("r.sdf"), where::glue_open_files)
                                : files.open_read_stream(second_fd, "r", where::glue_open_files);
            RecordFile& out = files.open_new(path("out.sdf"), where::glue_open_files);
            const BatchProgress progress = [&] { ++r.progress; };
            try {
                glue_records(first, second, out, with_progress ? progress : BatchProgress());
                files.close_all(where::glue_read_write);
            } catch (const RunFailure& failure) {
                r.code = failure.code;
                r.location = failure.location;
            }
        }
        std::ifstream in(path("out.sdf"), std::ios::binary);
        r.bytes.assign(std::istreambuf_iterator<char>(in), {});
        fs::remove(path("out.sdf"));
        return r;
    }

    // Line by line: the first file's record is read before the second's.
    static Result expected(std::string_view left, std::string_view right, bool with_progress) {
        const ReferenceRecords l = reference_records(left), r = reference_records(right);
        Result out;
        for (std::size_t i = 0;; ++i) {
            if (i == l.records.size()) {
                if (l.too_long) {
                    out.code = code::illegal_function_call;
                    out.location = where::batch_read;
                }
                break;
            }
            if (i == r.records.size()) {
                out.code = r.too_long ? code::illegal_function_call : code::input_past_end;
                out.location = where::glue_read_write;
                break;
            }
            out.bytes += l.records[i] + r.records[i] + "\r\n";
            if (with_progress && (i + 1) % batch_progress_every == 0) ++out.progress;
        }
        return out;
    }
};

std::string random_records(std::mt19937& random, std::size_t count, std::size_t longest) {
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i) {
        std::string record(random() % longest, static_cast<char>('a' + i % 26));
        if (random() % 24 == 0 && !record.empty())
            record[random() % record.size()] = "\0\n\r"[random() % 3];
        bytes += record + (random() % 40 == 0 ? "\r" : "\r\n");
    }
    return bytes;
}

// Records of both files across buffer ends, plain and odd ones, empty ones; the second file as
// long as the first, longer, and shorter (the lines glued so far stay).
TEST_F(GlueRecordsTest, EveryLineIsBothRecordsWhereverTheBuffersEnd) {
    std::mt19937 random(650);
    for (int round = 0; round < 12; ++round) {
        const std::size_t lines = 600 + random() % 600;
        const std::string left = random_records(random, lines, round % 2 == 0 ? 6 : 90);
        const std::size_t right_lines = round % 3 == 0 ? lines - 7 : lines + round % 3;
        const std::string right = random_records(random, right_lines, round % 4 < 2 ? 5 : 70);
        for (const std::size_t buffer : {std::size_t{64}, std::size_t{333}, std::size_t{1} << 20}) {
            set_record_buffer_size(buffer);
            const bool with_progress = round % 2 == 1;
            for (const CrewSettings& crew : crews()) {
                g_crew_settings = crew;
                EXPECT_EQ(glued(left, right, with_progress), expected(left, right, with_progress))
                    << round << " buffer " << buffer << " block " << crew.block_bytes;
            }
        }
    }
}

// Where the second file's records grow much longer than the first file's and shorter again, the
// blocks on workers are made smaller and larger again (or the glue goes on without them): every
// line as line by line.
TEST_F(GlueRecordsTest, BlocksFitTheSecondFilesRecordsAsTheyChange) {
    std::string left, right;
    for (int i = 0; i < 6000; ++i) {
        left += std::string(i % 3, 'l') + "\r\n";
        const bool long_ones = i / 1500 % 2 == 1;
        right +=
            std::string(long_ones ? 15 + i % 10 : i % 4, static_cast<char>('a' + i % 26)) + "\r\n";
    }
    for (const std::size_t buffer : {std::size_t{256}, std::size_t{4096}}) {
        set_record_buffer_size(buffer);
        for (const CrewSettings& crew : crews()) {
            g_crew_settings = crew;
            EXPECT_EQ(glued(left, right, true), expected(left, right, true))
                << "buffer " << buffer << " block " << crew.block_bytes;
        }
    }
}

// A record too long fails where it is read: the left one before the right one of its line.
TEST_F(GlueRecordsTest, ARecordTooLongFailsInItsTurn) {
    const std::string plain = "ab\r\ncd\r\n";
    const std::string too_long = std::string(32767, 'x') + "\r\n";
    for (const std::size_t buffer : {std::size_t{1} << 20, std::size_t{100}}) {
        set_record_buffer_size(buffer);
        for (const auto& [left, right] :
             std::vector<std::pair<std::string, std::string>>{{plain + too_long, plain + plain},
                                                              {plain + plain, plain + too_long},
                                                              {plain + too_long, plain + too_long},
                                                              {plain + too_long, plain}}) {
            for (const CrewSettings& crew : crews()) {
                g_crew_settings = crew;
                EXPECT_EQ(glued(left, right, false), expected(left, right, false))
                    << left.size() << " " << right.size() << " buffer " << buffer << " block "
                    << crew.block_bytes;
            }
        }
    }
}

// The second file is read as far as one thread reads it, and no further: a read that fails fails
// where one thread's fails, after the first file's record of its line (a first record too long
// fails before it), and one that would wait for more is never made when the first file has ended.
TEST_F(GlueRecordsTest, TheSecondFileIsReadNoFurtherThanLineByLine) {
    const std::string plain = "ab\r\ncd\r\n";
    const std::string too_long = std::string(32767, 'x') + "\r\n";
    struct Case {
        std::string left;
        int code, location;
    };
    const Case unreadable[] = {{"", 0, 0},
                               {plain, code::device_io_error, where::glue_read_write},
                               {plain + too_long, code::device_io_error, where::glue_read_write},
                               {too_long + plain, code::illegal_function_call, where::batch_read}};
    std::string lines;
    for (int i = 0; i < 50; ++i) lines += "r" + std::to_string(i) + "\r\n";
    for (const std::size_t buffer : {std::size_t{1} << 20, std::size_t{100}}) {
        set_record_buffer_size(buffer);
        for (const CrewSettings& crew : crews()) {
            g_crew_settings = crew;
            SCOPED_TRACE(::testing::Message()
                         << "buffer " << buffer << " block " << crew.block_bytes);
            // A descriptor open for writing only: its first read fails.
            for (const Case& c : unreadable) {
                const int fd = ::open(path("w.sdf").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                ASSERT_GE(fd, 0);
                EXPECT_EQ(glued(c.left, fd, false), (Result{"", c.code, c.location, 0}))
                    << c.left.size();
                ::close(fd);
            }
            // A pipe that holds as many records as the first file and stays open: the glue ends
            // without waiting for it. Should it wait, the pipe is closed after a while.
            int pipe_ends[2];
            ASSERT_EQ(::pipe(pipe_ends), 0);
            ASSERT_EQ(::write(pipe_ends[1], lines.data(), lines.size()), std::ssize(lines));
            bool done = false, waited = false;
            std::mutex mutex;
            std::condition_variable changed;
            std::thread closer([&] {
                std::unique_lock lock(mutex);
                waited = !changed.wait_for(lock, std::chrono::seconds(10), [&] { return done; });
                ::close(pipe_ends[1]);
            });
            const Result r = glued(lines, pipe_ends[0], false);
            {
                std::lock_guard lock(mutex);
                done = true;
            }
            changed.notify_all();
            closer.join();
            ::close(pipe_ends[0]);
            EXPECT_FALSE(waited);
            EXPECT_EQ(r, expected(lines, lines, false));
        }
    }
}

// Plain records with one odd place in either file, with the records found a word at a time and one
// by one: a bare carriage return, a byte 0, a byte 26 that ends the file, a line feed right before
// a record's carriage return, empty records, records that begin with a line feed (one of them after
// the line end a buffer cut between its two bytes), a second file that ends early. Every line
// stays.
TEST_F(GlueRecordsTest, AnOddPlaceInEitherFileGluesAsTheReadingRuleReads) {
    std::string plain;
    for (int i = 0; i < 400; ++i)
        plain += std::string(i % 9, static_cast<char>('a' + i % 26)) + "\r\n";
    std::string leading_line_feeds;
    for (int i = 0; i < 60; ++i) leading_line_feeds += "\n" + std::string(1 + i % 5, 'q') + "\r\n";
    const std::string odd_places[] = {"x\ry\r\n",   "x\0y\r\n"s,       "x\x1ay\r\n",
                                      "x\n\ry\r\n", "\r\n\r\n\nz\r\n", leading_line_feeds};
    for (const std::string& odd : odd_places) {
        std::string with_odd = plain;
        with_odd.insert(with_odd.size() / 2, odd);
        const std::string shorter = plain.substr(0, plain.size() * 3 / 4);
        for (const auto& [left, right] : std::vector<std::pair<std::string, std::string>>{
                 {with_odd, plain}, {plain, with_odd}, {with_odd, with_odd}, {plain, shorter}}) {
            for (const std::size_t buffer : {std::size_t{50}, std::size_t{256}}) {
                set_record_buffer_size(buffer);
                for (const CrewSettings& crew : crews()) {
                    g_crew_settings = crew;
                    // Records are found a word of marks at a time, or one by one.
                    for (const SimdLevel level : {simd_level(), SimdLevel::portable}) {
                        const SimdLevelRestored restored;
                        set_simd_level(level);
                        EXPECT_EQ(glued(left, right, true), expected(left, right, true))
                            << ::testing::PrintToString(odd) << " buffer " << buffer << " block "
                            << crew.block_bytes << " level " << static_cast<int>(level);
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace vorn
