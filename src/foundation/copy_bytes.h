#pragma once
// Copying the short stretches records are made of.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vorn {

// n bytes from `from` to `to` (apart): a short stretch, as most records and their parts are,
// by a few overlapping moves in place of a call, touching no byte outside the n. A pass copies
// stretches of the same lengths record after record, so the branches on n go the same way.
inline void copy_bytes(void* to_place, const void* from_place, std::size_t n) {
    auto* const to = static_cast<unsigned char*>(to_place);
    const auto* const from = static_cast<const unsigned char*>(from_place);
    const auto move = [&](std::size_t at, auto word) {
        std::memcpy(&word, from + at, sizeof word);
        std::memcpy(to + at, &word, sizeof word);
    };
    if (n >= 32) {
        std::memcpy(to, from, n);
    } else if (n >= 16) {
        move(0, std::uint64_t{});
        move(8, std::uint64_t{});
        move(n - 16, std::uint64_t{});
        move(n - 8, std::uint64_t{});
    } else if (n >= 8) {
        move(0, std::uint64_t{});
        move(n - 8, std::uint64_t{});
    } else if (n >= 4) {
        move(0, std::uint32_t{});
        move(n - 4, std::uint32_t{});
    } else if (n > 0) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
}

}  // namespace vorn
