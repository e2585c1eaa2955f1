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
