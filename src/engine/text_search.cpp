#include "engine/text_search.h"

#include <cstdint>
#include <cstring>

#include "foundation/simd.h"

#if defined(VORN_SEARCH_AVX2)
#include <immintrin.h>
#endif

namespace vorn {

namespace {

using search_detail::same_bytes;

// The first of the places marked in `mask` (bit k for place `from` + k) where the whole
// text stands; `checked` bytes at its start and end are known to be there already.
inline std::size_t first_marked(std::uint32_t mask, std::size_t from, const char* s, const char* t,
                                std::size_t n, std::size_t checked) {
    for (; mask != 0; mask &= mask - 1) {
        const std::size_t at = from + static_cast<std::size_t>(__builtin_ctz(mask));
        if (n <= checked || same_bytes(s + at + 1, t + 1, n - 2)) return at;
    }
    return not_found;
}

#if defined(VORN_SEARCH_AVX2)
// Thirty-two starting places at a time, where the first and the last byte of the text stand,
// and for a longer text its middle byte too, so that fewer places are compared in full when
// the first and the last are common bytes. For at least 32 places.
template <bool Middle>
__attribute__((target("avx2"))) inline std::uint32_t wide_marks(const char* s, std::size_t from,
                                                                std::size_t n, __m256i first,
                                                                __m256i last, __m256i middle) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + from));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + from + n - 1));
    __m256i hit = _mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, last));
    if constexpr (Middle) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + from + n / 2));
        hit = _mm256_and_si256(hit, _mm256_cmpeq_epi8(c, middle));
    }
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(hit));
}

template <bool Middle>
__attribute__((target("avx2"))) std::size_t find_wide(const char* s, std::size_t places,
                                                      const char* t, std::size_t n) {
    const __m256i first = _mm256_set1_epi8(t[0]);
    const __m256i last = _mm256_set1_epi8(t[n - 1]);
    const __m256i middle = _mm256_set1_epi8(t[n / 2]);
    // A text of up to three bytes is whole where its first, last and middle bytes stand.
    const std::size_t checked = Middle ? 3 : 2;
    std::size_t from = 0;
    for (; from + 32 <= places; from += 32) {
        if (const std::uint32_t mask = wide_marks<Middle>(s, from, n, first, last, middle);
            mask != 0) {
            if (const std::size_t at = first_marked(mask, from, s, t, n, checked); at != not_found)
                return at;
        }
    }
    if (from == places) return not_found;
    // The last places in one more block that overlaps the one before, whose places held no
    // occurrence: the first found is still the first of all.
    from = places - 32;
    return first_marked(wide_marks<Middle>(s, from, n, first, last, middle), from, s, t, n,
                        checked);
}
#endif

#if defined(__SSE2__)
// Sixteen starting places at a time, as above with the first and the last byte; for at least
// 16 places.
std::size_t find_narrow(const char* s, std::size_t places, const char* t, std::size_t n) {
    const __m128i first = _mm_set1_epi8(t[0]);
    const __m128i last = _mm_set1_epi8(t[n - 1]);
    const auto marks = [&](std::size_t from) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + from));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + from + n - 1));
        return static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
    };
    std::size_t from = 0;
    for (; from + 16 <= places; from += 16) {
        if (const std::uint32_t mask = marks(from); mask != 0) {
            if (const std::size_t at = first_marked(mask, from, s, t, n, 2); at != not_found)
                return at;
        }
    }
    if (from == places) return not_found;
    from = places - 16;
    return first_marked(marks(from), from, s, t, n, 2);
}
#endif

#if defined(VORN_SEARCH_AVX2)
// Where the first and the last byte of a text stand among the 32 places from `from`.
__attribute__((target("avx2"))) inline __m256i wide_stands(const char* s, std::size_t from,
                                                           std::size_t n, __m256i first,
                                                           __m256i last) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + from));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + from + n - 1));
    return _mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, last));
}

// Thirty-two places at a time, the last ones in a block that overlaps the one before.
__attribute__((target("avx2"))) bool stands_anywhere_wide(const char* s, std::size_t places,
                                                          std::size_t n, TextEnds ends) {
    const __m256i first = _mm256_set1_epi64x(static_cast<long long>(ends.first));
    const __m256i last = _mm256_set1_epi64x(static_cast<long long>(ends.last));
    __m256i found = wide_stands(s, places - 32, n, first, last);
    for (std::size_t from = 0; from + 32 < places; from += 32)
        found = _mm256_or_si256(found, wide_stands(s, from, n, first, last));
    return _mm256_movemask_epi8(found) != 0;
}
#endif

}  // namespace

bool stands_anywhere(const char* s, std::size_t places, std::size_t n, TextEnds ends,
                     [[maybe_unused]] SimdLevel level) {
#if defined(VORN_SEARCH_AVX2)
    if (level == SimdLevel::avx2 && places >= 32) return stands_anywhere_wide(s, places, n, ends);
#endif
#if defined(__SSE2__)
    if (level != SimdLevel::portable) {
        const __m128i first = _mm_set1_epi64x(static_cast<long long>(ends.first));
        const __m128i last = _mm_set1_epi64x(static_cast<long long>(ends.last));
        const auto at = [&](std::size_t from) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + from));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + from + n - 1));
            return _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last));
        };
        __m128i found = at(places - 16);
        for (std::size_t from = 0; from + 16 < places; from += 16)
            found = _mm_or_si128(found, at(from));
        return _mm_movemask_epi8(found) != 0;
    }
#endif
    using namespace search_detail;
    const auto at = [&](std::size_t from) {
        return zero_bytes(load_word(s + from) ^ ends.first) &
               zero_bytes(load_word(s + from + n - 1) ^ ends.last);
    };
    std::uint64_t found = at(places - 8);
    for (std::size_t from = 0; from + 8 < places; from += 8) found |= at(from);
    return found != 0;
}

namespace search_detail {

#if defined(VORN_SEARCH_AVX2)
std::size_t find_in_wide_blocks(const char* s, std::size_t places, const char* t, std::size_t n) {
    return n == 2 ? find_wide<false>(s, places, t, n) : find_wide<true>(s, places, t, n);
}
#endif

#if defined(__SSE2__)
std::size_t find_in_narrow_blocks(const char* s, std::size_t places, const char* t, std::size_t n) {
    return find_narrow(s, places, t, n);
}
#endif

std::size_t find_in_bytes(const char* s, std::size_t places, const char* t, std::size_t n) {
    for (std::size_t i = 0; i < places; ++i) {
        if (s[i] == t[0] && s[i + n - 1] == t[n - 1] &&
            (n <= 2 || same_bytes(s + i + 1, t + 1, n - 2)))
            return i;
    }
    return not_found;
}

}  // namespace search_detail

}  // namespace vorn
