#pragma once
// The search for a text inside a record, done for every record of a Change and a Filter.

#include <cstddef>
#include <string_view>

namespace vorn {

inline constexpr std::size_t not_found = static_cast<std::size_t>(-1);

// The 0-based place of the first occurrence of `text` in `record`, or not_found. The empty
// text stands at place 0 of any record.
std::size_t find_text(std::string_view record, std::string_view text);

}  // namespace vorn
