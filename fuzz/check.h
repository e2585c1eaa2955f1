#pragma once
// What a fuzz target does when the program breaks a rule it checks: says which, and aborts,
// so that the fuzzer keeps the input.

#include <cstdio>
#include <cstdlib>

namespace vorn::fuzzing {

inline void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

}  // namespace vorn::fuzzing
