#pragma once
// The levels of vector instructions a test runs the scanners at: every one this processor
// has, the portable one first, so that the paths of other processors run here too.

#include <vector>

#include "foundation/simd.h"

namespace vorn {

// Leaves the level the environment chose in place when it goes.
struct SimdLevelRestored {
    SimdLevel saved = simd_level();
    ~SimdLevelRestored() { set_simd_level(saved); }
};

// Every level the processor runs; the level in use is put back before it returns.
inline std::vector<SimdLevel> simd_levels() {
    const SimdLevelRestored restored;
    std::vector<SimdLevel> all;
    for (const SimdLevel level : {SimdLevel::portable, SimdLevel::sse2, SimdLevel::avx2}) {
        if (set_simd_level(level) == level) all.push_back(level);
    }
    return all;
}

}  // namespace vorn
