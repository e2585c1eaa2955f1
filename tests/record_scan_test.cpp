// The byte scanner marks the bytes of the reading rule the same way at every level of vector
// instructions this processor has, the portable one included.

#include "foundation/record_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "support/simd_levels.h"

namespace vorn {
namespace {

TEST(RecordScan, EveryLevelMarksTheSameBytes) {
    SimdLevelRestored restored;
    std::mt19937 random(12);
    const std::uint8_t alphabet[] = {0, 13, 26, 10, 'a', 0x80, 0xff, 12, 14, 25, 27, 1};
    for (int round = 0; round < 400; ++round) {
        // Every other round without the bytes 0 and 26, so that both answers of the scan come.
        const std::size_t first_letter = round % 2 == 0 ? 0 : 3;
        const std::size_t size = random() % 300;
        const std::size_t offset = random() % 64;  // the scanner loads unaligned blocks
        std::vector<std::uint8_t> buffer(offset + size + scan_slack, 'x');
        for (std::size_t i = 0; i < size; ++i) {
            buffer[offset + i] =
                alphabet[first_letter + random() % (sizeof alphabet - first_letter)];
        }
        // What lies past the end must never be marked nor counted, whatever it is.
        const std::uint8_t past[] = {13, 0, 26};
        for (std::size_t i = size; i < size + scan_slack; ++i) buffer[offset + i] = past[i % 3];
        std::vector<std::uint64_t> expected(size / 64 + 1, 0);
        bool odd = false;
        for (std::size_t i = 0; i < size; ++i) {
            const std::uint8_t c = buffer[offset + i];
            if (c == 0 || c == 13 || c == 26) expected[i / 64] |= std::uint64_t{1} << (i % 64);
            if (c == 0 || c == 26) odd = true;
        }
        for (const SimdLevel level : simd_levels()) {
            set_simd_level(level);
            ASSERT_EQ(simd_level(), level);
            std::vector<std::uint64_t> marks(size / 64 + 1, ~std::uint64_t{0});
            EXPECT_EQ(mark_specials(buffer.data() + offset, size, marks.data()), odd)
                << "round " << round << " level " << int(level);
            if (size % 64 == 0) marks.back() = 0;  // a whole last word leaves none after it
            EXPECT_EQ(marks, expected) << "round " << round << " level " << int(level);
        }
    }
}

// The scan of the size test marks what mark_specials marks and tells whether the line ends
// are all carriage returns with their line feeds: buffers of CR LF records, now and then a
// bare carriage return or line feed, a 0 or a 26, a line feed first or a carriage return last,
// at every place of a block.
TEST(RecordScan, LineEndsArePairedOnlyWhenEveryOneIs) {
    SimdLevelRestored restored;
    std::mt19937 random(31);
    for (int round = 0; round < 600; ++round) {
        std::vector<std::uint8_t> bytes;
        if (round % 5 == 0) bytes.push_back(10);
        const std::size_t size = random() % 400;
        while (bytes.size() < size) {
            const unsigned pick = random() % 64;
            if (pick < 8) {
                bytes.insert(bytes.end(), {13, 10});
            } else if (pick == 8 && round % 3 == 0) {
                bytes.push_back("\r\n\0\x1a"[random() % 4]);
            } else {
                bytes.push_back(static_cast<std::uint8_t>('a' + pick % 26));
            }
        }
        if (round % 7 == 0) bytes.push_back(13);
        bool paired = true;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == 13 && i + 1 < bytes.size() && bytes[i + 1] != 10) paired = false;
            if (bytes[i] == 10 && i > 0 && bytes[i - 1] != 13) paired = false;
        }
        const std::size_t offset = random() % 64;
        std::vector<std::uint8_t> buffer(offset, 'x');
        buffer.insert(buffer.end(), bytes.begin(), bytes.end());
        // Bytes past the end that would spoil the answer if they were looked at.
        for (std::size_t i = 0; i < scan_slack; ++i) buffer.push_back("\n\0\x1a\r"[i % 4]);
        const std::size_t words = bytes.size() / 64 + 1;
        std::vector<std::uint64_t> expected(words, 0);
        const bool odd = mark_specials(buffer.data() + offset, bytes.size(), expected.data());
        for (const SimdLevel level : simd_levels()) {
            set_simd_level(level);
            std::vector<std::uint64_t> marks(words, ~std::uint64_t{0});
            bool got_paired = !paired;
            EXPECT_EQ(
                mark_line_ends(buffer.data() + offset, bytes.size(), marks.data(), got_paired), odd)
                << "round " << round << " level " << int(level);
            if (bytes.size() % 64 == 0) marks.back() = 0;
            EXPECT_EQ(marks, expected) << "round " << round << " level " << int(level);
            EXPECT_EQ(got_paired, paired) << "round " << round << " level " << int(level);
        }
    }
}

TEST(RecordScan, ZeroRunCountsTheLeadingZeros) {
    for (const std::size_t size : {0, 1, 7, 8, 9, 64, 100}) {
        for (std::size_t zeros = 0; zeros <= size; ++zeros) {
            std::vector<std::uint8_t> bytes(size, 0);
            if (zeros < size) bytes[zeros] = 13;
            EXPECT_EQ(zero_run(bytes.data(), size), zeros) << size;
        }
    }
}

}  // namespace
}  // namespace vorn
