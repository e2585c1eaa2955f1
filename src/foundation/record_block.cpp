#include "foundation/record_block.h"

#include "foundation/simd.h"

namespace vorn {

// The marks of bytes `from` to `to` - 1, a word at a time.
std::size_t block_walk::marks_among(const std::uint64_t* marks, std::size_t from, std::size_t to) {
    const std::size_t first = from / 64, last = (to - 1) / 64;
    const std::uint64_t head = ~std::uint64_t{0} << (from % 64);
    const std::uint64_t tail =
        to % 64 == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << (to % 64)) - 1;
    if (first == last) return bits_set(marks[first] & head & tail);
    std::size_t n = bits_set(marks[first] & head) + bits_set(marks[last] & tail);
    for (std::size_t word = first + 1; word < last; ++word) n += bits_set(marks[word]);
    return n;
}

}  // namespace vorn
