#include "foundation/record_scan.h"

#include <cstring>

#include "foundation/simd.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vorn {

namespace {

constexpr std::uint8_t cr = line_rule::cr;
constexpr std::uint8_t eof_mark = line_rule::eof_mark;

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("avx2"))) void mark_specials_avx2(const std::uint8_t* p, std::size_t size,
                                                        std::uint64_t* marks) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i cr_bytes = _mm256_set1_epi8(static_cast<char>(cr));
    const __m256i mark_bytes = _mm256_set1_epi8(static_cast<char>(eof_mark));
    for (std::size_t i = 0; i < size; i += 64) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
        const __m256i low_hits = _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpeq_epi8(low, zero), _mm256_cmpeq_epi8(low, cr_bytes)),
            _mm256_cmpeq_epi8(low, mark_bytes));
        const __m256i high_hits = _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpeq_epi8(high, zero), _mm256_cmpeq_epi8(high, cr_bytes)),
            _mm256_cmpeq_epi8(high, mark_bytes));
        marks[i / 64] =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(low_hits)) |
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high_hits)))
             << 32);
    }
}

void mark_specials_sse2(const std::uint8_t* p, std::size_t size, std::uint64_t* marks) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i cr_bytes = _mm_set1_epi8(static_cast<char>(cr));
    const __m128i mark_bytes = _mm_set1_epi8(static_cast<char>(eof_mark));
    const auto hits = [&](const std::uint8_t* at) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, zero), _mm_cmpeq_epi8(block, cr_bytes)),
                         _mm_cmpeq_epi8(block, mark_bytes)))));
    };
    for (std::size_t i = 0; i < size; i += 64) {
        marks[i / 64] = hits(p + i) | (hits(p + i + 16) << 16) | (hits(p + i + 32) << 32) |
                        (hits(p + i + 48) << 48);
    }
}

#define VORN_SCAN_X86 1
#endif

// Byte by byte, for any processor.
void mark_specials_portable(const std::uint8_t* p, std::size_t size, std::uint64_t* marks) {
    for (std::size_t i = 0; i < size; i += 64) {
        std::uint64_t word = 0;
        for (std::size_t b = 0; b < 64; ++b) {
            const std::uint8_t c = p[i + b];
            if (c == 0 || c == cr || c == eof_mark) word |= std::uint64_t{1} << b;
        }
        marks[i / 64] = word;
    }
}

}  // namespace

void mark_specials(const std::uint8_t* p, std::size_t size, std::uint64_t* marks) {
    switch (simd_level()) {
#if defined(VORN_SCAN_X86)
        case SimdLevel::avx2:
            mark_specials_avx2(p, size, marks);
            break;
        case SimdLevel::sse2:
            mark_specials_sse2(p, size, marks);
            break;
#endif
        default:
            mark_specials_portable(p, size, marks);
            break;
    }
    if (size % 64 != 0) marks[size / 64] &= (std::uint64_t{1} << (size % 64)) - 1;
}

std::size_t zero_run(const std::uint8_t* p, std::size_t size) {
    std::size_t i = 0;
    for (std::uint64_t word; i + 8 <= size; i += 8) {
        std::memcpy(&word, p + i, 8);
        if (word != 0) break;
    }
    while (i < size && p[i] == 0) ++i;
    return i;
}

}  // namespace vorn
