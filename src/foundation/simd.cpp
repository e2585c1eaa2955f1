#include "foundation/simd.h"

#include <cstdlib>
#include <cstring>

namespace vorn {

namespace {

SimdLevel processor_level() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? SimdLevel::avx2 : SimdLevel::sse2;
#else
    return SimdLevel::portable;
#endif
}

// The level VORN_SIMD names; the widest there is when it names none.
SimdLevel asked_level() {
    const char* asked = std::getenv("VORN_SIMD");
    if (asked == nullptr) return SimdLevel::avx2;
    if (std::strcmp(asked, "portable") == 0) return SimdLevel::portable;
    if (std::strcmp(asked, "sse2") == 0) return SimdLevel::sse2;
    return SimdLevel::avx2;
}

}  // namespace

SimdLevel g_simd_level = SimdLevel::portable;

SimdLevel set_simd_level(SimdLevel level) {
    g_simd_level = level <= processor_level() ? level : processor_level();
    return g_simd_level;
}

namespace {

// Chosen before main, so that every scan of the run uses the same level.
[[maybe_unused]] const SimdLevel g_chosen_level = set_simd_level(asked_level());

}  // namespace

}  // namespace vorn
