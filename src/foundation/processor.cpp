/*
 * Answers from a function-local static, so the environment and the processor are asked at the
 * first call and later changes go unnoticed.
 */
#include "foundation/processor.h"

#include <cstdlib>

namespace vorn {

bool wide_vectors_allowed() {
    static const bool allowed = [] {
        if (const char* off = std::getenv("VORN_NO_AVX2"); off && *off) return false;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
#else
        return false;
#endif
    }();
    return allowed;
}

}  // namespace vorn
