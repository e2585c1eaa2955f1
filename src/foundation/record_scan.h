#pragma once
// The byte scanner of the reading rule: where the bytes a record's end depends on stand in a
// buffer, found a block at a time.

#include <cstddef>
#include <cstdint>

namespace vorn {

// The bytes the reading rule looks at.
namespace line_rule {
inline constexpr std::uint8_t cr = 13;        // ends a record
inline constexpr std::uint8_t lf = 10;        // goes with the carriage return before it
inline constexpr std::uint8_t eof_mark = 26;  // ends the file
}  // namespace line_rule

// Bytes allocated past a read buffer's end, so that the scanner may load whole blocks.
inline constexpr std::size_t scan_slack = 64;

// Marks where the bytes 0, 13 and 26 (the bytes the reading rule looks at) stand among the
// `size` bytes at `p`: bit b of word w for byte 64 w + b, no bit past the end. The whole
// buffer is looked at once as it arrives, so that finding the end of each record afterwards
// takes a few instructions. The bytes up to a block boundary past the end may be read.
// True when a byte 0 or 26 is among them: without those, every mark is a carriage return.
bool mark_specials(const std::uint8_t* p, std::size_t size, std::uint64_t* marks);

// mark_specials, for a pass that also needs to know whether the bytes hold records ended the
// usual way: `paired` tells whether every carriage return among them has a line feed right
// after it and every line feed a carriage return right before it. A carriage return as the
// last byte and a line feed as the first count as paired: their other halves lie outside.
bool mark_line_ends(const std::uint8_t* p, std::size_t size, std::uint64_t* marks, bool& paired);

// The number of bytes 0 at `p`, at most `size`, eight at a time.
std::size_t zero_run(const std::uint8_t* p, std::size_t size);

}  // namespace vorn
