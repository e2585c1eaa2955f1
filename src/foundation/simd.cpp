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

SimdLevel capped(SimdLevel level) {
    return level <= processor_level() ? level : processor_level();
}

SimdLevel level_from_environment() {
    const char* asked = std::getenv("VORN_SIMD");
    if (asked == nullptr) return processor_level();
    if (std::strcmp(asked, "portable") == 0) return SimdLevel::portable;
    if (std::strcmp(asked, "sse2") == 0) return capped(SimdLevel::sse2);
    return processor_level();
}

}  // namespace

SimdLevel g_simd_level = level_from_environment();

SimdLevel widest_simd_level() {
    return processor_level();
}

void set_simd_level(SimdLevel level) {
    g_simd_level = capped(level);
}

}  // namespace vorn
