#pragma once
// What the processor offers the fast paths, decided once for the whole run.

namespace vorn {

// Whether the 32-byte (AVX2) paths may run: the processor has them and the environment does
// not ask for the portable paths (VORN_NO_AVX2 set to anything but empty), so that a machine
// with AVX2 can still run, and test, what other machines run.
bool wide_vectors_allowed();

}  // namespace vorn
