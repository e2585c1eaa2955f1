#pragma once
// The search for a text inside a record, done for every record of a Change and a Filter.

#include <cstddef>
#include <string_view>

namespace vorn {

inline constexpr std::size_t not_found = static_cast<std::size_t>(-1);

// The 0-based place of the first occurrence of `text` in `record`, or not_found. The empty
// text stands at place 0 of any record.
std::size_t find_text_in_blocks(std::string_view record, std::string_view text);

// A few places are looked at here, byte by byte: for a short record (or a short stretch of
// one) that costs less than the call and the set-up of the search by blocks.
inline std::size_t find_text(std::string_view record, std::string_view text) {
    const std::size_t n = text.size(), size = record.size();
    if (size >= 24 || n == 0) return find_text_in_blocks(record, text);
    if (n > size) return not_found;
    const char* const s = record.data();
    const char* const t = text.data();
    for (std::size_t i = 0; i + n <= size; ++i) {
        if (s[i] != t[0] || s[i + n - 1] != t[n - 1]) continue;
        std::size_t k = 1;
        while (k + 1 < n && s[i + k] == t[k]) ++k;
        if (k + 1 >= n) return i;
    }
    return not_found;
}

}  // namespace vorn
