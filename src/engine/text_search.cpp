#include "engine/text_search.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "foundation/simd.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VORN_SEARCH_AVX2 1
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorn {

namespace {

// Whether the `length` bytes at `a` and `b` are the same: the few bytes between the first and
// the last of a short text are compared here, without a call.
inline bool same_middle(const char* a, const char* b, std::size_t length) {
    if (length > 8) return std::memcmp(a, b, length) == 0;
    for (std::size_t i = 0; i < length; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

#if defined(VORN_SEARCH_AVX2)
// Thirty-two starting places at a time, as the sixteen below; for a record of at least 32
// places. The last block overlaps the one before, whose places held no occurrence, so the
// first found is still the first of all.
__attribute__((target("avx2"))) std::size_t find_wide(const char* s, std::size_t last_start,
                                                      std::string_view text) {
    const std::size_t n = text.size();
    const __m256i first = _mm256_set1_epi8(text[0]);
    const __m256i last = _mm256_set1_epi8(text[n - 1]);
    // The middle byte too, so that fewer places are compared in full when the first and the
    // last byte of the text are common ones.
    const std::size_t mid = n / 2;
    const __m256i middle = _mm256_set1_epi8(text[mid]);
    std::size_t from = 0;
    for (;;) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + from));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + from + n - 1));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + from + mid));
        auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(
            _mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, last)),
            _mm256_cmpeq_epi8(c, middle))));
        while (mask != 0) {
            const std::size_t at = from + static_cast<std::size_t>(__builtin_ctz(mask));
            if (n <= 3 || same_middle(s + at + 1, text.data() + 1, n - 2)) return at;
            mask &= mask - 1;
        }
        if (from + 32 > last_start) return not_found;
        from = std::min(from + 32, last_start + 1 - 32);
    }
}
#endif

}  // namespace

std::size_t find_text_in_blocks(std::string_view record, std::string_view text) {
    const std::size_t n = text.size();
    const std::size_t size = record.size();
    if (n == 0) return 0;
    if (n > size) return not_found;
    const char* const s = record.data();
    if (n == 1) {
        const void* at = std::memchr(s, text[0], size);
        return at ? static_cast<std::size_t>(static_cast<const char*>(at) - s) : not_found;
    }
    const std::size_t last_start = size - n;
    std::size_t i = 0;
    const SimdLevel level = simd_level();
#if defined(VORN_SEARCH_AVX2)
    if (level == SimdLevel::avx2 && last_start + 1 >= 32) return find_wide(s, last_start, text);
#endif
#if defined(__SSE2__)
    if (level != SimdLevel::portable) {
        // Sixteen starting places at a time: those where both the first and the last byte of the
        // text stand are compared in full.
        const __m128i first = _mm_set1_epi8(text[0]);
        const __m128i last = _mm_set1_epi8(text[n - 1]);
        const auto block = [&](std::size_t from) -> std::size_t {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + from));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + from + n - 1));
            unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
                _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
            while (mask != 0) {
                const std::size_t at = from + static_cast<std::size_t>(__builtin_ctz(mask));
                if (n == 2 || same_middle(s + at + 1, text.data() + 1, n - 2)) return at;
                mask &= mask - 1;
            }
            return not_found;
        };
        for (; i + 16 <= last_start + 1; i += 16) {
            if (const std::size_t at = block(i); at != not_found) return at;
        }
        // The last places in one more block that overlaps the one before, whose places held no
        // occurrence: the first found is still the first of all.
        if (i > 0 && i <= last_start) return block(last_start + 1 - 16);
    }
#else
    (void)level;
#endif
    for (; i <= last_start; ++i) {
        if (s[i] == text[0] && s[i + n - 1] == text[n - 1] &&
            same_middle(s + i + 1, text.data() + 1, n - 2))
            return i;
    }
    return not_found;
}

}  // namespace vorn
