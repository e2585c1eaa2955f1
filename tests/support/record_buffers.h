#pragma once
// Small record buffers for tests and fuzz targets, so that records cross buffer boundaries.

#include <algorithm>
#include <cstddef>

#include "foundation/record_file.h"

namespace vorn {

// The read and the write buffer of every file opened from now on: `bytes` each, 2 at least.
inline void set_record_buffer_size(std::size_t bytes) {
    g_record_buffer_sizes.read = g_record_buffer_sizes.write = std::max<std::size_t>(bytes, 2);
}

}  // namespace vorn
