#pragma once
// Which vector instructions the byte scanners use: the widest the processor has, or a
// narrower set named by the environment variable VORN_SIMD ("portable" for plain C++, "sse2",
// "avx2"), so that every path runs, and is tested, on one machine.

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

}  // namespace vorn
