#pragma once
// Which vector instructions the byte scanners use: the widest the processor has, or a
// narrower set named by the environment variable VORN_SIMD ("portable" for plain C++, "sse2",
// "avx2"), so that every path runs, and is tested, on one machine.

#include <cstdint>

namespace vorn {

enum class SimdLevel { portable, sse2, avx2 };

extern SimdLevel g_simd_level;

// The level the scanners use now; read inline, since the text search asks for every record.
inline SimdLevel simd_level() {
    return g_simd_level;
}
// Uses `level`, or the widest the processor has when it has not that one, and gives the level
// now used. The program sets the level VORN_SIMD names this way before it starts; tests that
// run the scanners at every level in one process set each in turn.
SimdLevel set_simd_level(SimdLevel level);

// The bits set in `word`: by the processor's own instruction where the level in use says it
// has one (every processor with the wide vector instructions has), in place of the call the
// compiler makes for a processor that might not. The instruction is marked volatile so that
// the compiler keeps it behind the test: left free, it runs it before the test and calls the
// library as well when the test fails, which a processor without the instruction stops at.
inline unsigned bits_set(std::uint64_t word) {
#if defined(__x86_64__) && !defined(__POPCNT__) && (defined(__GNUC__) || defined(__clang__))
    if (simd_level() == SimdLevel::avx2) {
        std::uint64_t n;
        asm volatile("popcntq %1, %0" : "=r"(n) : "rm"(word) : "cc");
        return static_cast<unsigned>(n);
    }
#endif
    return static_cast<unsigned>(__builtin_popcountll(word));
}

}  // namespace vorn
