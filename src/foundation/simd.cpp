#include "foundation/simd.h"

#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#define VORN_SIMD_X86 1
#endif

namespace vorn {

namespace {

#if defined(VORN_SIMD_X86)
// The wide instructions when the processor has them and the system keeps their registers
// (the AVX state in XCR0). Asked of the processor directly, the three questions this needs:
// the compiler's own feature probe asks it a dozen at every start of the program, and each
// question costs a trip out of a virtual machine.
bool processor_has_avx2() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid(1, a, b, c, d);
    constexpr unsigned osxsave = 1u << 27, avx = 1u << 28;
    if ((c & osxsave) == 0 || (c & avx) == 0) return false;
    unsigned saved_low = 0, saved_high = 0;
    __asm__("xgetbv" : "=a"(saved_low), "=d"(saved_high) : "c"(0));
    constexpr unsigned sse_and_avx_state = 0x6;
    if ((saved_low & sse_and_avx_state) != sse_and_avx_state) return false;
    __cpuid_count(7, 0, a, b, c, d);
    constexpr unsigned avx2 = 1u << 5;
    return (b & avx2) != 0;
}
#endif

SimdLevel processor_level() {
#if defined(VORN_SIMD_X86)
    static const SimdLevel widest = processor_has_avx2() ? SimdLevel::avx2 : SimdLevel::sse2;
    return widest;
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
