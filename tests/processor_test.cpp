#include "foundation/processor.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vorn {
namespace {

// The suite runs once as it is and once with VORN_NO_AVX2 set, so that the portable paths
// are tested on a processor that has AVX2.
TEST(Processor, VornNoAvx2AsksForThePortablePaths) {
    const char* off = std::getenv("VORN_NO_AVX2");
    if (off && *off) {
        EXPECT_FALSE(wide_vectors_allowed());
    }
#if !defined(__x86_64__)
    EXPECT_FALSE(wide_vectors_allowed());
#endif
}

}  // namespace
}  // namespace vorn
