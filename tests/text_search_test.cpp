#include "engine/text_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/simd_levels.h"

namespace vorn {
namespace {

// Every place and length against the standard search, on records of a small alphabet so that
// partial matches are frequent, and across the sixteen- and thirty-two-byte steps of the fast
// paths.
TEST(FindText, AgreesWithTheStandardSearchAtEveryLevel) {
    SimdLevelRestored restored;
    for (const SimdLevel level : simd_levels()) {
        SCOPED_TRACE(static_cast<int>(level));
        set_simd_level(level);
        std::uint32_t seed = 7;
        auto next = [&] {
            seed = seed * 1103515245u + 12345u;
            return seed >> 16;
        };
        for (int round = 0; round < 20000; ++round) {
            std::string record(next() % 140, ' ');
            for (char& c : record) c = static_cast<char>('a' + next() % 3);
            std::string text(next() % 6, ' ');
            for (char& c : text) c = static_cast<char>('a' + next() % 3);
            if (!text.empty() && next() % 4 == 0 && record.size() >= text.size())
                record.replace(record.size() - text.size(), text.size(), text);  // at the very end
            const std::size_t expected = std::string_view(record).find(text);
            ASSERT_EQ(find_text(record, text),
                      expected == std::string_view::npos ? not_found : expected)
                << '"' << record << "\" \"" << text << '"';
        }
    }
}

TEST(FindText, BytesAboveTheAsciiRange) {
    SimdLevelRestored restored;
    for (const SimdLevel level : simd_levels()) {
        set_simd_level(level);
        const std::string record =
            std::string(40, '\xFF') + "\x80\xFE\x80" + std::string(5, '\xFF');
        EXPECT_EQ(find_text(record, "\x80\xFE\x80"), 40u);
        EXPECT_EQ(find_text(record, "\xFE\xFF"), not_found);
        EXPECT_EQ(find_text("ab", "abc"), not_found);
        EXPECT_EQ(find_text("", ""), 0u);
    }
}

// Texts of the lengths where the search changes its way (one byte, two, a middle byte, a word,
// a block) on records whose places number around eight, sixteen and thirty-two: the text at
// the very end, and near misses that share its first and last bytes before it.
TEST(FindText, TextsOfEveryWidthAtTheEndAfterNearMisses) {
    SimdLevelRestored restored;
    for (const SimdLevel level : simd_levels()) {
        set_simd_level(level);
        for (const std::size_t n : {1, 2, 3, 4, 8, 9, 16, 17, 32, 33}) {
            std::string text(n, 'b');
            text.front() = 'a';
            text.back() = 'c';
            // Misses that share the first and last bytes, or for a short text its first.
            std::string miss = text;
            if (n > 2)
                miss[n / 2] = 'x';
            else
                miss = std::string(n, 'a');
            for (std::size_t places = 1; places <= 40; ++places) {
                const std::size_t size = places + n - 1;
                SCOPED_TRACE(testing::Message()
                             << static_cast<int>(level) << " text " << n << " record " << size);
                std::string record;
                while (record.size() + n <= size - n) record += miss;
                record.resize(size - n, 'a');
                record += text;
                // In a block of exactly its size, so that a read past it is caught (ASan).
                const std::unique_ptr<char[]> exact(new char[size]);
                std::memcpy(exact.get(), record.data(), size);
                const std::string_view view(exact.get(), size);
                EXPECT_EQ(find_text(view, text), view.find(text));
                EXPECT_EQ(find_text(view.substr(0, size - 1), text), not_found);
                EXPECT_EQ(find_text(view, miss), view.find(miss));
            }
        }
    }
}

}  // namespace
}  // namespace vorn
