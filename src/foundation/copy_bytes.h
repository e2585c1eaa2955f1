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

// A stretch copied between places that have `wide_slack` bytes to spare after it on both sides
// (a read buffer, a fill text made longer, room left in a write buffer): a short one is
// copied whole in two moves, with no branch on its length; the spare bytes after it get
// whatever followed it, to be written over by the stretches and the line end that come next.
inline constexpr std::size_t wide_slack = 32;

// The wide move alone, for a stretch known to be no longer than it.
inline void copy_wide_short(void* to, const void* from) {
    unsigned char block[wide_slack];
    std::memcpy(block, from, wide_slack);
    std::memcpy(to, block, wide_slack);
}

// Longer stretches by two or four wide moves from both ends, as copy_bytes does, up to four.
inline void copy_wide(void* to, const void* from, std::size_t n) {
    if (n <= wide_slack) [[likely]] {
        copy_wide_short(to, from);
        return;
    }
    auto* const t = static_cast<unsigned char*>(to);
    const auto* const f = static_cast<const unsigned char*>(from);
    if (n <= 2 * wide_slack) {
        copy_wide_short(t, f);
        copy_wide_short(t + n - wide_slack, f + n - wide_slack);
    } else if (n <= 4 * wide_slack) {
        copy_wide_short(t, f);
        copy_wide_short(t + wide_slack, f + wide_slack);
        copy_wide_short(t + n - 2 * wide_slack, f + n - 2 * wide_slack);
        copy_wide_short(t + n - wide_slack, f + n - wide_slack);
    } else {
        std::memcpy(to, from, n);
    }
}

}  // namespace vorn
