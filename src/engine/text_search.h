#pragma once
// The search for a text inside a record, done for every record of a Change and a Filter.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "foundation/simd.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VORN_SEARCH_AVX2 1
#endif

namespace vorn {

inline constexpr std::size_t not_found = static_cast<std::size_t>(-1);

namespace search_detail {

// Eight bytes from `p`, the first of them the lowest.
inline std::uint64_t load_word(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

// The top bit of every byte of `x` that is 0, and no other bit (no carry crosses a byte).
inline std::uint64_t zero_bytes(std::uint64_t x) {
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
    return ~(((x & low7) + low7) | x | low7);
}

inline std::uint64_t repeated(char c) {
    return 0x0101010101010101ULL * static_cast<unsigned char>(c);
}

inline bool same_bytes(const char* a, const char* b, std::size_t n) {
    if (n > 8) return std::memcmp(a, b, n) == 0;
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

}  // namespace search_detail

// The first and the last byte of a text, each repeated through a word: worked out once for a
// pass that looks for the text in every record.
struct TextEnds {
    std::uint64_t first = 0, last = 0;
};
inline TextEnds text_ends(std::string_view text) {
    return {search_detail::repeated(text.front()), search_detail::repeated(text.back())};
}

// The places 0 to `places` - 1 (1 to 16 of them) where the first and the last byte of `text`
// (its ends `ends`) stand in the bytes from `s`, as bit p for place p; the text's length plus
// 7 bytes from `s` (at least places + n - 1) may be read. The places are looked at eight at a
// time in a word, all sixteen at once with vectors: the words from place 0 on and from the
// eighth place from the last on, which overlap when there are fewer than sixteen. For a text
// of one or two bytes, every place found is an occurrence; no branch depends on the bytes.
// `vectors`: whether the processor's vector instructions are used (simd_level, looked up once
// by a caller that searches record after record).
inline std::uint32_t short_candidates(const char* s, std::size_t places, std::size_t n,
                                      TextEnds ends, [[maybe_unused]] bool vectors) {
    using namespace search_detail;
    const std::size_t high = places > 8 ? places - 8 : 0;
    std::uint32_t low_marks, high_marks;
#if defined(__SSE2__)
    if (vectors) {
        const auto word = [](const char* p) {
            return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        };
        const __m128i a = _mm_unpacklo_epi64(word(s), word(s + high));
        const __m128i b = _mm_unpacklo_epi64(word(s + n - 1), word(s + high + n - 1));
        const auto marks = static_cast<std::uint32_t>(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(a, _mm_set1_epi64x(static_cast<long long>(ends.first))),
                          _mm_cmpeq_epi8(b, _mm_set1_epi64x(static_cast<long long>(ends.last))))));
        low_marks = marks & 0xFFu;
        high_marks = marks >> 8;
    } else
#endif
    {
        // The top bit of each byte that stands, gathered into the byte's own bit.
        const auto marks_at = [&](std::size_t at) {
            const std::uint64_t tops = zero_bytes(load_word(s + at) ^ ends.first) &
                                       zero_bytes(load_word(s + at + n - 1) ^ ends.last);
            return static_cast<std::uint32_t>(((tops >> 7) * 0x0102040810204080ULL) >> 56);
        };
        low_marks = marks_at(0);
        high_marks = places > 8 ? marks_at(high) : 0;
    }
    if (places <= 8) return low_marks & ((1u << places) - 1);
    return low_marks | high_marks << high;
}

// As short_candidates, for the places 0 to 7 alone: bit p for place p; the text's length plus 7
// bytes from `s` may be read.
inline std::uint32_t first_candidates(const char* s, std::size_t n, TextEnds ends,
                                      [[maybe_unused]] bool vectors) {
    using namespace search_detail;
#if defined(__SSE2__)
    if (vectors) {
        const auto word = [](const char* p) {
            return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        };
        const auto repeated_word = [](std::uint64_t w) {
            return _mm_cvtsi64_si128(static_cast<long long>(w));
        };
        return static_cast<std::uint32_t>(_mm_movemask_epi8(
                   _mm_and_si128(_mm_cmpeq_epi8(word(s), repeated_word(ends.first)),
                                 _mm_cmpeq_epi8(word(s + n - 1), repeated_word(ends.last))))) &
               0xFFu;
    }
#endif
    const std::uint64_t tops =
        zero_bytes(load_word(s) ^ ends.first) & zero_bytes(load_word(s + n - 1) ^ ends.last);
    return static_cast<std::uint32_t>(((tops >> 7) * 0x0102040810204080ULL) >> 56);
}

// As short_candidates, for the places 0 to 15 all: bit p for place p; the text's length plus
// 15 bytes from `s` are read, for records with room after them.
inline std::uint32_t sixteen_candidates(const char* s, std::size_t n, TextEnds ends,
                                        [[maybe_unused]] bool vectors) {
    using namespace search_detail;
#if defined(__SSE2__)
    if (vectors) {
        const auto bytes = [](const char* p) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        };
        return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_and_si128(
            _mm_cmpeq_epi8(bytes(s), _mm_set1_epi64x(static_cast<long long>(ends.first))),
            _mm_cmpeq_epi8(bytes(s + n - 1), _mm_set1_epi64x(static_cast<long long>(ends.last))))));
    }
#endif
    const auto marks_at = [&](std::size_t at) {
        const std::uint64_t tops = zero_bytes(load_word(s + at) ^ ends.first) &
                                   zero_bytes(load_word(s + at + n - 1) ^ ends.last);
        return static_cast<std::uint32_t>(((tops >> 7) * 0x0102040810204080ULL) >> 56);
    };
    return marks_at(0) | marks_at(8) << 8;
}

// The first of the places 0 to `places` - 1 (1 to 16 of them) where `text` (not empty, its
// ends `ends`) stands in the bytes from `s`, or not_found; the `readable` bytes from `s` may be
// read, at least places + n - 1 of them. The places where the first and the last byte of the
// text stand are compared in full. A short record, or a short stretch of one, is searched so
// without a call.
inline std::size_t find_text_short(const char* s, std::size_t places, std::size_t readable,
                                   std::string_view text, TextEnds ends, bool vectors) {
    using namespace search_detail;
    const std::size_t n = text.size();
    const char* const t = text.data();
    const auto whole_at = [&](std::size_t i) {
        return n <= 2 || same_bytes(s + i + 1, t + 1, n - 2);
    };
    if (n + 7 > readable) {
        // Fewer than eight places, in a record too short for a word at the last byte.
        for (std::size_t i = 0; i < places; ++i) {
            if (s[i] == t[0] && s[i + n - 1] == t[n - 1] && whole_at(i)) return i;
        }
        return not_found;
    }
    for (std::uint32_t marks = short_candidates(s, places, n, ends, vectors); marks != 0;
         marks &= marks - 1) {
        const auto i = static_cast<std::size_t>(std::countr_zero(marks));
        if (whole_at(i)) return i;
    }
    return not_found;
}

namespace search_detail {
// The searches by blocks of sixteen and thirty-two places (for at least that many), and place
// by place; `n` is at least 2.
std::size_t find_in_wide_blocks(const char* s, std::size_t places, const char* t, std::size_t n);
std::size_t find_in_narrow_blocks(const char* s, std::size_t places, const char* t, std::size_t n);
std::size_t find_in_bytes(const char* s, std::size_t places, const char* t, std::size_t n);
}  // namespace search_detail

// Whether the first and the last byte of a text (its ends `ends`, its length `n`) stand
// together at any of the places 0 to `places` - 1 (16 or more) from `s`: for a text of one or
// two bytes, whether it stands there. Every place is looked at, with no branch on the bytes
// (whether a record holds a text follows no pattern, where a search that ends at the first
// place found would branch on it); only the bytes of those places and the text's length after
// them are read.
bool stands_anywhere(const char* s, std::size_t places, std::size_t n, TextEnds ends,
                     SimdLevel level);

// As find_text_short, for any number of places from `s`, reading only the bytes of those
// places and the text's length after them: the widest search the processor has, reached
// with one call (`level`: simd_level, looked up once by a caller that searches record after
// record).
inline std::size_t find_text_long(const char* s, std::size_t places, std::string_view text,
                                  [[maybe_unused]] SimdLevel level) {
    using namespace search_detail;
    const std::size_t n = text.size();
    const char* const t = text.data();
    if (n == 1) {
        const void* at = std::memchr(s, t[0], places);
        return at ? static_cast<std::size_t>(static_cast<const char*>(at) - s) : not_found;
    }
#if defined(VORN_SEARCH_AVX2)
    if (level == SimdLevel::avx2 && places >= 32) return find_in_wide_blocks(s, places, t, n);
#endif
#if defined(__SSE2__)
    if (level != SimdLevel::portable && places >= 16) return find_in_narrow_blocks(s, places, t, n);
#endif
    return find_in_bytes(s, places, t, n);
}

// The 0-based place of the first occurrence of `text` in `record`, or not_found. The empty
// text stands at place 0 of any record.
inline std::size_t find_text(std::string_view record, std::string_view text) {
    const std::size_t n = text.size(), size = record.size();
    if (n == 0) return 0;
    if (n > size) return not_found;
    if (size - n < 16)
        return find_text_short(record.data(), size - n + 1, size, text, text_ends(text),
                               simd_level() != SimdLevel::portable);
    return find_text_long(record.data(), size - n + 1, text, simd_level());
}

}  // namespace vorn
