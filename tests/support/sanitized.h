#pragma once
// Whether the program and the tests are built with the sanitizers: they run many times slower
// then, and reserve more address space than a tight memory limit leaves.

namespace vorn::testing {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool sanitized_build = true;
#else
inline constexpr bool sanitized_build = false;
#endif

}  // namespace vorn::testing
