// The size test's count taken from the read buffer's marks, against the reading rule record by
// record, with buffers small enough that records lie across their ends.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "batch/size_tools.h"
#include "foundation/failure.h"
#include "foundation/locations.h"
#include "support/record_buffers.h"
#include "support/reference_records.h"
#include "support/scratch_folder.h"
#include "support/simd_levels.h"

namespace vorn {
namespace {

using namespace std::string_literals;
class SizeCountTest : public testing::ScratchFolderTest {
  protected:
    // count, longest, shortest; or the failure's code and location.
    struct Result {
        std::uint64_t records = 0;
        std::size_t longest = 0, shortest = 0;
        int code = 0, location = 0;
        bool operator==(const Result&) const = default;
    };
    friend std::ostream& operator<<(std::ostream& out, const Result& r) {
        return out << r.records << " records, " << r.longest << ".." << r.shortest << ", failure "
                   << r.code << " at " << r.location;
    }

    Result counted(std::string_view bytes) {
        const std::string in = path("in.sdf");
        std::ofstream(in, std::ios::binary).write(bytes.data(), std::ssize(bytes));
        RecordFiles files;
        files.set_name_rule(NameRule::Exact);
        RecordFile& input = files.open_read(in, where::batch_open_input);
        Result r;
        try {
            const SizeCounts counts = count_sizes(input);
            r.records = counts.records;
            r.longest = counts.longest;
            r.shortest = counts.shortest;
        } catch (const RunFailure& failure) {
            r.code = failure.code;
            r.location = failure.location;
        }
        return r;
    }

    static Result expected(std::string_view bytes) {
        const ReferenceRecords reference = reference_records(bytes);
        Result r;
        if (reference.too_long) {
            r.code = code::illegal_function_call;
            r.location = where::batch_read;
            return r;
        }
        r.records = reference.records.size();
        if (r.records == 0) return r;
        const auto [shortest, longest] = std::minmax_element(
            reference.records.begin(), reference.records.end(),
            [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
        r.longest = longest->size();
        r.shortest = shortest->size();
        return r;
    }
};

// Plain records all through, and each of the reading rule's special cases once among them,
// early, late, and where a small buffer puts it at an end.
TEST_F(SizeCountTest, EveryBufferCountsAsTheRuleReadsIt) {
    std::string plain;
    for (int i = 0; i < 200; ++i)
        plain += std::string(static_cast<std::size_t>(i % 7 + 3), 'a') + "\r\n";
    const std::vector<std::string> odd = {
        "",
        "\r\n",
        "\r\n\r\n",
        "XY\n\r\n",
        "\n\r\n",
        "X\0Y\r\n"s,
        "\0\r\n"s,
        "XY\rZ\r\n",
        "XY\r\r\n",
        "\n\n\r\n",
        "X\r\n\n",
        "XY\x1a"
        "ZZ\r\n",
        "XYZ",
        "X\n\r",
        "\r\n\x1a",
        "\n",
    };
    for (const SimdLevel level : simd_levels()) {
        const SimdLevelRestored restored;
        set_simd_level(level);
        for (const std::size_t buffer :
             {std::size_t{16}, std::size_t{64}, std::size_t{100}, std::size_t{1} << 20}) {
            set_record_buffer_size(buffer);
            for (const std::string& special : odd) {
                for (const std::size_t at :
                     {std::size_t{0}, std::size_t{7}, std::size_t{500}, plain.size()}) {
                    const std::string bytes = plain.substr(0, at) + special + plain.substr(at);
                    EXPECT_EQ(counted(bytes), expected(bytes))
                        << ::testing::PrintToString(special) << " at " << at << " buffer " << buffer
                        << " level " << int(level);
                }
            }
        }
    }
}

// Short records (their line feeds counted over the buffer) and long ones (looked at one by
// one), with the odd bytes of the rule now and then.
TEST_F(SizeCountTest, RandomFilesOfShortAndLongRecords) {
    std::mt19937 random(15);
    for (int round = 0; round < 40; ++round) {
        const std::size_t longest = round % 2 == 0 ? 12 : 300;
        std::string bytes;
        while (bytes.size() < 6000) {
            std::string record(random() % longest, 'r');
            if (random() % 16 == 0 && !record.empty())
                record[random() % record.size()] = "\0\n\r\x1a"[random() % 4];
            bytes += record + (random() % 32 == 0 ? "\r" : "\r\n");
        }
        for (const std::size_t buffer :
             {std::size_t{16}, std::size_t{64}, std::size_t{1000}, std::size_t{1} << 20}) {
            set_record_buffer_size(buffer);
            EXPECT_EQ(counted(bytes), expected(bytes)) << round << " buffer " << buffer;
        }
    }
}

// Records of one length are counted from the marks a word at a time: one record of another
// length (or two whose lengths add up to those of two alike), first, in the middle or last,
// shows among them, at every length around a word of marks, wherever the buffers end.
TEST_F(SizeCountTest, ARecordOfAnotherLengthAmongRecordsAlike) {
    for (const std::size_t length : {0, 1, 10, 61, 62, 63, 64, 100, 300}) {
        const std::size_t records = length < 100 ? 200 : 40;
        const std::vector<std::vector<std::size_t>> others = {
            {},
            {length + 1},
            {length + 2},
            {length * 2 + 2},
            {length == 0 ? 1 : length - 1, length + 1},
            {length + 1, length == 0 ? 2 : length - 1},
        };
        for (const std::vector<std::size_t>& other : others) {
            for (const std::size_t at : {std::size_t{0}, records / 2, records}) {
                std::string bytes;
                for (std::size_t i = 0; i <= records; ++i) {
                    if (i == at)
                        for (const std::size_t o : other) bytes += std::string(o, 'o') + "\r\n";
                    if (i < records) bytes += std::string(length, 'r') + "\r\n";
                }
                for (const std::size_t buffer : {16, 64, 100, 1000, 1 << 16}) {
                    set_record_buffer_size(buffer);
                    EXPECT_EQ(counted(bytes), expected(bytes))
                        << length << " with " << ::testing::PrintToString(other) << " at " << at
                        << " buffer " << buffer;
                }
            }
        }
    }
}

// Runs of records of one length, long and short, one after another: each run is measured at
// once, a short one among records taken one by one.
TEST_F(SizeCountTest, RunsOfRecordsOfOneLength) {
    std::mt19937 random(27);
    for (int round = 0; round < 30; ++round) {
        std::string bytes;
        while (bytes.size() < 20000) {
            const std::size_t length = random() % (round % 3 == 0 ? 8 : 130);
            const std::size_t run = random() % 4 == 0 ? 1 + random() % 200 : 1 + random() % 9;
            for (std::size_t i = 0; i < run; ++i) bytes += std::string(length, 'r') + "\r\n";
        }
        for (const std::size_t buffer : {16, 1000, 1 << 16}) {
            set_record_buffer_size(buffer);
            EXPECT_EQ(counted(bytes), expected(bytes)) << round << " buffer " << buffer;
        }
    }
}

// A record one byte too long among plain ones fails as when it is read on its own; the
// longest that may be is counted.
TEST_F(SizeCountTest, ARecordTooLongFailsWhereverItLies) {
    for (const std::size_t buffer : {std::size_t{1} << 20, std::size_t{40000}}) {
        set_record_buffer_size(buffer);
        for (const std::size_t length : {std::size_t{32766}, std::size_t{32767}}) {
            const std::string bytes = "ab\r\n"s + std::string(length, 'x') + "\r\ncd\r\n";
            EXPECT_EQ(counted(bytes), expected(bytes)) << length << " buffer " << buffer;
        }
    }
}

}  // namespace
}  // namespace vorn
