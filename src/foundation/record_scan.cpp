/*
 * Turns a buffer into bit words, one bit per byte, that show where the bytes 0, 13 and 26 stand.
 * mark_specials picks an AVX2, SSE2 or byte-by-byte loop from simd_level and then clears the bits
 * past the end, which those loops leave in. mark_line_ends also tells whether carriage returns and
 * line feeds pair up: in one pass with AVX2, otherwise in a pass of its own before mark_specials.
 * The marking loops read whole blocks of 64 bytes, so the buffer must be readable up to the next
 * multiple of 64, and marks needs a word for each block begun.
 */
#include "foundation/record_scan.h"

#include <cstring>

#include "foundation/simd.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vorn {

namespace {

constexpr std::uint8_t cr = line_rule::cr;
constexpr std::uint8_t lf = line_rule::lf;
constexpr std::uint8_t eof_mark = line_rule::eof_mark;

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The hits of 64 bytes as the bits of a word.
__attribute__((target("avx2"))) inline std::uint64_t hit_bits(__m256i low, __m256i high) {
    // movemask gives a signed int, negative when byte 31 is a hit. Without the cast to 32 unsigned
    // bits, widening it would set all the upper 32 bits as well.
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
           (static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high)))
            << 32);
}

// Compiled for AVX2 whatever the build flags are, so it may run only after simd_level has reported
// avx2.
__attribute__((target("avx2"))) bool mark_specials_avx2(const std::uint8_t* p, std::size_t size,
                                                        std::uint64_t* marks) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i cr_bytes = _mm256_set1_epi8(static_cast<char>(cr));
    const __m256i mark_bytes = _mm256_set1_epi8(static_cast<char>(eof_mark));
    __m256i odd = zero;
    std::uint64_t odd_tail = 0;
    for (std::size_t i = 0; i < size; i += 64) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
        const __m256i low_odd =
            _mm256_or_si256(_mm256_cmpeq_epi8(low, zero), _mm256_cmpeq_epi8(low, mark_bytes));
        const __m256i high_odd =
            _mm256_or_si256(_mm256_cmpeq_epi8(high, zero), _mm256_cmpeq_epi8(high, mark_bytes));
        // The word of a last, partial block may still hold hits past the end here; mark_specials
        // masks them off after the call.
        marks[i / 64] = hit_bits(_mm256_or_si256(low_odd, _mm256_cmpeq_epi8(low, cr_bytes)),
                                 _mm256_or_si256(high_odd, _mm256_cmpeq_epi8(high, cr_bytes)));
        // Whole blocks are gathered in a vector and tested once after the loop. A partial block
        // needs its bits masked first: with size 70 the second block keeps (1 << 6) - 1 = 63, the
        // bits of bytes 64 to 69.
        if (i + 64 <= size) [[likely]]
            odd = _mm256_or_si256(odd, _mm256_or_si256(low_odd, high_odd));
        else
            odd_tail = hit_bits(low_odd, high_odd) & ((std::uint64_t{1} << (size % 64)) - 1);
    }
    return !_mm256_testz_si256(odd, odd) || odd_tail != 0;
}

// SSE2 belongs to every x86-64 processor, so this needs no target attribute.
bool mark_specials_sse2(const std::uint8_t* p, std::size_t size, std::uint64_t* marks) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i cr_bytes = _mm_set1_epi8(static_cast<char>(cr));
    const __m128i mark_bytes = _mm_set1_epi8(static_cast<char>(eof_mark));
    std::uint64_t odd = 0;
    // Returns the hits of 16 bytes for all three values, and through odd_bits those of 0 and 26
    // alone, since a carriage return must not make the result true.
    const auto hits = [&](const std::uint8_t* at, std::uint64_t& odd_bits) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i odd_bytes =
            _mm_or_si128(_mm_cmpeq_epi8(block, zero), _mm_cmpeq_epi8(block, mark_bytes));
        odd_bits = static_cast<std::uint32_t>(_mm_movemask_epi8(odd_bytes));
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_or_si128(odd_bytes, _mm_cmpeq_epi8(block, cr_bytes)))));
    };
    for (std::size_t i = 0; i < size; i += 64) {
        std::uint64_t o[4];
        marks[i / 64] = hits(p + i, o[0]) | (hits(p + i + 16, o[1]) << 16) |
                        (hits(p + i + 32, o[2]) << 32) | (hits(p + i + 48, o[3]) << 48);
        std::uint64_t odd_word = o[0] | (o[1] << 16) | (o[2] << 32) | (o[3] << 48);
        // Runs only when size is no multiple of 64, so the shift is 1 to 63 and the mask is never
        // empty.
        if (i + 64 > size) odd_word &= (std::uint64_t{1} << (size % 64)) - 1;
        odd |= odd_word;
    }
    return odd != 0;
}

// The carriage returns marked, the line feeds matched against them and the bytes 0 and 26
// only looked for, in one pass: a file of plain records has none of those, and a buffer that
// has one is marked again by mark_specials. Placed at a block of 64 bytes: the same loop ran up
// to 15% slower at some places the link gave it as other code grew.
__attribute__((target("avx2"), aligned(64))) bool mark_line_ends_avx2(const std::uint8_t* p,
                                                                      std::size_t size,
                                                                      std::uint64_t* marks,
                                                                      bool& paired) {
    const __m256i cr_bytes = _mm256_set1_epi8(static_cast<char>(cr));
    const __m256i lf_bytes = _mm256_set1_epi8(static_cast<char>(lf));
    const __m256i mark_bytes = _mm256_set1_epi8(static_cast<char>(eof_mark));
    // The least byte seen is 0 when a 0 was among them.
    __m256i least = _mm256_set1_epi8(-1), marked = _mm256_setzero_si256();
    // carry: a carriage return right before the word, or a line feed first, which counts as
    // paired.
    std::uint64_t unpaired = 0, carry = size > 0 && p[0] == lf;
    std::size_t i = 0;
    for (; i + 64 <= size; i += 64) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
        const std::uint64_t crs =
            hit_bits(_mm256_cmpeq_epi8(low, cr_bytes), _mm256_cmpeq_epi8(high, cr_bytes));
        const std::uint64_t lfs =
            hit_bits(_mm256_cmpeq_epi8(low, lf_bytes), _mm256_cmpeq_epi8(high, lf_bytes));
        marked = _mm256_or_si256(marked, _mm256_or_si256(_mm256_cmpeq_epi8(low, mark_bytes),
                                                         _mm256_cmpeq_epi8(high, mark_bytes)));
        least = _mm256_min_epu8(least, _mm256_min_epu8(low, high));
        marks[i / 64] = crs;
        // Each carriage return shifted up by one is where a line feed must stand, so the exclusive
        // or leaves a bit for a half without its partner. For the bytes 65, 13, 10, crs is 2,
        // shifted 4, and lfs is 4, which leaves 0.
        unpaired |= lfs ^ (crs << 1 | carry);
        // A carriage return in byte 63 is lost by the shift, so it is handed to bit 0 of the next
        // word. After a last full block the carry is dropped, which lets a final carriage return
        // count as paired.
        carry = crs >> 63;
    }
    bool odd = !_mm256_testz_si256(marked, marked) ||
               _mm256_movemask_epi8(_mm256_cmpeq_epi8(least, _mm256_setzero_si256())) != 0;
    // Here size - i is 1 to 63, so the mask's shift is defined; a size that is a multiple of 64, 0
    // included, skips this part.
    if (i < size) {
        // The last bytes, a part of a block: what lies past the end is not looked at.
        const std::uint64_t in = (std::uint64_t{1} << (size - i)) - 1;
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
        const __m256i zero = _mm256_setzero_si256();
        const std::uint64_t crs =
            hit_bits(_mm256_cmpeq_epi8(low, cr_bytes), _mm256_cmpeq_epi8(high, cr_bytes)) & in;
        const std::uint64_t lfs =
            hit_bits(_mm256_cmpeq_epi8(low, lf_bytes), _mm256_cmpeq_epi8(high, lf_bytes)) & in;
        const std::uint64_t specials =
            hit_bits(
                _mm256_or_si256(_mm256_cmpeq_epi8(low, zero), _mm256_cmpeq_epi8(low, mark_bytes)),
                _mm256_or_si256(_mm256_cmpeq_epi8(high, zero),
                                _mm256_cmpeq_epi8(high, mark_bytes))) &
            in;
        marks[i / 64] = crs;
        // The outer mask matters when the last byte is a carriage return: at size 10 it is bit 9,
        // shifted to bit 10, which lies outside the mask and so is not reported as unpaired.
        unpaired |= (lfs ^ (crs << 1 | carry)) & in;
        odd = odd || specials != 0;
    }
    paired = unpaired == 0;
    // So far marks holds carriage returns only. When a 0 or 26 was seen, mark_specials overwrites
    // every word to add them and returns true; paired stays as found here.
    return odd && mark_specials(p, size, marks);
}

// Defined only where the vector versions above are compiled; the dispatchers below test it before
// naming them.
#define VORN_SCAN_X86 1
#endif

// Byte by byte, for any processor.
bool mark_specials_portable(const std::uint8_t* p, std::size_t size, std::uint64_t* marks) {
    bool odd = false;
    for (std::size_t i = 0; i < size; i += 64) {
        std::uint64_t word = 0;
        for (std::size_t b = 0; b < 64; ++b) {
            const std::uint8_t c = p[i + b];
            const bool special = c == 0 || c == eof_mark;
            // The loop looks at the whole block, as the vector versions do, so a 0 or 26 past the
            // end must not count.
            if (special && i + b < size) odd = true;
            if (special || c == cr) word |= std::uint64_t{1} << b;
        }
        marks[i / 64] = word;
    }
    return odd;
}

// Whether the carriage returns and line feeds among the bytes come in pairs, as
// mark_line_ends tells it; byte by byte.
bool paired_portable(const std::uint8_t* p, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        // A carriage return in the last byte and a line feed in the first are let through, the
        // same as the carry does in the AVX2 version.
        if (p[i] == cr && i + 1 < size && p[i + 1] != lf) return false;
        if (p[i] == lf && i > 0 && p[i - 1] != cr) return false;
    }
    return true;
}

}  // namespace

bool mark_specials(const std::uint8_t* p, std::size_t size, std::uint64_t* marks) {
    bool odd;
    switch (simd_level()) {
#if defined(VORN_SCAN_X86)
        case SimdLevel::avx2:
            odd = mark_specials_avx2(p, size, marks);
            break;
        case SimdLevel::sse2:
            odd = mark_specials_sse2(p, size, marks);
            break;
#endif
        // Also takes every level when the vector versions are not compiled in.
        default:
            odd = mark_specials_portable(p, size, marks);
            break;
    }
    // For size 70 this keeps the low 6 bits of marks[1]. The test is needed because at a multiple
    // of 64 marks[size / 64] is one past the last word written.
    if (size % 64 != 0) marks[size / 64] &= (std::uint64_t{1} << (size % 64)) - 1;
    return odd;
}

bool mark_line_ends(const std::uint8_t* p, std::size_t size, std::uint64_t* marks, bool& paired) {
#if defined(VORN_SCAN_X86)
    if (simd_level() == SimdLevel::avx2) return mark_line_ends_avx2(p, size, marks, paired);
#endif
    paired = paired_portable(p, size);
    return mark_specials(p, size, marks);
}

std::size_t zero_run(const std::uint8_t* p, std::size_t size) {
    std::size_t i = 0;
    for (std::uint64_t word; i + 8 <= size; i += 8) {
        // memcpy allows any alignment of p. A word that isn't 0 leaves i at its start, and the
        // byte loop then finds the exact place. With size 12 and the first nonzero byte at 10, i
        // goes to 8 and then to 10. Nothing past size is read.
        std::memcpy(&word, p + i, 8);
        if (word != 0) break;
    }
    while (i < size && p[i] == 0) ++i;
    return i;
}

}  // namespace vorn
