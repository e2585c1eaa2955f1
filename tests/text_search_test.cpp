#include "engine/text_search.h"

#include <gtest/gtest.h>

#include <cstdint>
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

}  // namespace
}  // namespace vorn
