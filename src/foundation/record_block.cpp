#include "foundation/record_block.h"

#include "foundation/simd.h"

namespace vorn {

namespace {

// The marks of bytes `from` to `to` - 1 (`from` < `to`), a word at a time.
template <class Count>
[[gnu::always_inline]] inline std::size_t count_marks(const std::uint64_t* marks, std::size_t from,
                                                      std::size_t to, Count&& count) {
    const std::size_t first = from / 64, last = (to - 1) / 64;
    const std::uint64_t head = ~std::uint64_t{0} << (from % 64);
    const std::uint64_t tail =
        to % 64 == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << (to % 64)) - 1;
    if (first == last) return count(marks[first] & head & tail);
    std::size_t n = count(marks[first] & head) + count(marks[last] & tail);
    for (std::size_t word = first + 1; word < last; ++word) n += count(marks[word]);
    return n;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// A processor with the wide vector instructions counts a word's bits in one.
__attribute__((target("popcnt"))) std::size_t count_marks_popcnt(const std::uint64_t* marks,
                                                                 std::size_t from, std::size_t to) {
    return count_marks(marks, from, to, [](std::uint64_t word) {
        return static_cast<std::size_t>(__builtin_popcountll(word));
    });
}
#define VORN_COUNT_X86 1
#endif

}  // namespace

std::size_t block_walk::marks_among(const std::uint64_t* marks, std::size_t from, std::size_t to) {
#if defined(VORN_COUNT_X86)
    if (simd_level() == SimdLevel::avx2) return count_marks_popcnt(marks, from, to);
#endif
    return count_marks(marks, from, to, [](std::uint64_t word) {
        return static_cast<std::size_t>(__builtin_popcountll(word));
    });
}

}  // namespace vorn
