#pragma once
// A read buffer's whole records taken out of their file, so that another thread can rebuild
// them while the file reads on, and the bytes a rebuilt block becomes, gathered for the
// output file in the order of the blocks.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "foundation/copy_bytes.h"
#include "foundation/record_scan.h"

namespace vorn {

inline constexpr std::size_t max_record_length = 32766;
// A record taken from a read buffer may be copied wide: the buffer has the room after it.
static_assert(scan_slack >= wide_slack);

// Records that lie whole in a read buffer, none holding a byte 0 or 26: each ends at a
// carriage return (a line feed after it goes with it), the last at `end` - 1. The bytes keep
// `scan_slack` bytes of room after `capacity`, the marks show where every 13 stands.
struct RecordBlock {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::unique_ptr<std::uint64_t[]> marks;
    std::size_t capacity = 0;
    std::size_t begin = 0, end = 0;

    // Buffers of `size` bytes, as a file's read buffer has them.
    void make(std::size_t size) {
        bytes.reset(new std::uint8_t[size + scan_slack]());
        marks.reset(new std::uint64_t[size / 64 + 1]());
        capacity = size;
    }
};

// Every record of the block in turn, by the reading rule: `take(record, after)`, where
// `after` is the rest of the block behind the record. Each record has `wide_slack` bytes
// readable after it. False when a record is longer than 32,766 bytes: those before it are
// taken, it and those after it are not.
template <class Take>
[[gnu::flatten]] bool take_block_records(const RecordBlock& block, Take&& take) {
    const std::uint8_t* const base = block.bytes.get();
    const std::uint64_t* const marks = block.marks.get();
    const std::size_t end = block.end;
    std::size_t from = block.begin;
    std::size_t word = from / 64;
    std::uint64_t bits = marks[word] & (~std::uint64_t{0} << (from % 64));
    while (from < end) {
        while (bits == 0) bits = marks[++word];
        const std::size_t at = word * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
        bits &= bits - 1;
        // A carriage return right after a line feed of the record belongs to it.
        if (at != from && base[at - 1] == line_rule::lf) [[unlikely]]
            continue;
        if (at - from > max_record_length) [[unlikely]]
            return false;
        std::size_t next = at + 1;
        if (next < end && base[next] == line_rule::lf) ++next;
        take(std::string_view(reinterpret_cast<const char*>(base + from), at - from),
             std::string_view(reinterpret_cast<const char*>(base + next), end - next));
        from = next;
    }
    return true;
}

// The output records of one block, appended as a record file appends them (the same calls,
// the place of a failure unused: nothing here fails but the memory), in a buffer that grows as
// they need. Every append leaves `wide_slack` bytes of room after the bytes.
class BlockOutput {
  public:
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t capacity = 0;  // of data, the room after it not counted
    std::size_t size = 0;
    std::size_t hint = 0;  // the capacity the last block needed, for a buffer made anew

    void write_line(std::string_view text, int) {
        char* const out = room(text.size());
        copy_bytes(out, text.data(), text.size());
        end_line(text.size());
    }
    void write_line_wide(std::string_view text, int) {
        char* const out = room(text.size());
        copy_wide(out, text.data(), text.size());
        end_line(text.size());
    }
    template <class Fill>
    void write_line_built(std::size_t length, Fill&& fill, int) {
        fill(room(length));
        end_line(length);
    }
    template <class Fill>
    void write_line_wide(std::size_t length, Fill&& fill, int) {
        fill(room(length));
        end_line(length);
    }
    void write_line(std::string_view text, std::size_t width, char pad, int) {
        const std::size_t kept = text.size() < width ? text.size() : width;
        char* const out = room(width);
        copy_bytes(out, text.data(), kept);
        std::memset(out + kept, static_cast<unsigned char>(pad), width - kept);
        end_line(width);
    }
    void write_line_wide(std::string_view text, std::size_t width, char pad, int) {
        if (text.size() >= width || width - text.size() > wide_slack) {
            write_line(text, width, pad, 0);
            return;
        }
        char* const out = room(width);
        copy_wide(out, text.data(), text.size());
        char pads[wide_slack];
        std::memset(pads, static_cast<unsigned char>(pad), wide_slack);
        std::memcpy(out + text.size(), pads, wide_slack);
        end_line(width);
    }

  private:
    // Room for a line of `length` bytes and its end, with the wide room after it.
    char* room(std::size_t length) {
        if (size + length + 2 > capacity) [[unlikely]]
            grow(size + length + 2);
        return reinterpret_cast<char*>(data.get() + size);
    }
    void end_line(std::size_t length) {
        data[size + length] = line_rule::cr;
        data[size + length + 1] = line_rule::lf;
        size += length + 2;
    }
    // A quarter more at a time, not twice: a block's output is about as large as the block,
    // and every buffer of it in flight counts in the program's memory.
    void grow(std::size_t least) {
        std::size_t next = capacity < hint ? hint : capacity + capacity / 4;
        if (next < least) next = least + least / 8;
        if (next < 4096) next = 4096;
        std::unique_ptr<std::uint8_t[]> bigger(new std::uint8_t[next + wide_slack]);
        if (size > 0) std::memcpy(bigger.get(), data.get(), size);
        data = std::move(bigger);
        capacity = hint = next;
    }
};

}  // namespace vorn
