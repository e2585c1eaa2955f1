#pragma once
// A read buffer's whole records taken out of their file, so that another thread can rebuild
// them while the file reads on, and the bytes a rebuilt block becomes, gathered for the
// output file in the order of the blocks.

#include <algorithm>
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

// A stretch of a block's records that all have one length: `count` records of `length` bytes
// from `first` on, each followed by its carriage return and line feed, so that the next one
// begins `length` + 2 bytes after it. Each has `wide_slack` bytes readable after it.
struct RecordRun {
    const char* first;
    std::size_t length;
    std::size_t count;

    std::size_t stride() const { return length + 2; }
    std::string_view record(std::size_t i) const { return {first + i * stride(), length}; }
};

namespace block_walk {

// The walk's place: the next record begins at `from`; `bits` are the marks of `word` not yet
// passed.
struct Place {
    std::size_t from, word;
    std::uint64_t bits;
};

inline Place place_at(const std::uint64_t* marks, std::size_t from) {
    return {from, from / 64, marks[from / 64] & (~std::uint64_t{0} << (from % 64))};
}

// The next record by the reading rule: where its carriage return stands (`at`); the place moves
// past it and its line feed. False when it is longer than 32,766 bytes.
[[gnu::always_inline]] inline bool next_record(const std::uint8_t* base, const std::uint64_t* marks,
                                               Place& p, std::size_t& at) {
    for (;;) {
        while (p.bits == 0) p.bits = marks[++p.word];
        at = p.word * 64 + static_cast<std::size_t>(__builtin_ctzll(p.bits));
        p.bits &= p.bits - 1;
        // A carriage return right after a line feed of the record belongs to it.
        if (at == p.from || base[at - 1] != line_rule::lf) [[likely]]
            break;
    }
    return at - p.from <= max_record_length;
}

// The records of a run of one length.
struct RunShape {
    std::size_t length = static_cast<std::size_t>(-1);
    std::size_t stride = 0;

    void make(std::size_t record_length) {
        length = record_length;
        stride = record_length + 2;
    }
};

// How many of the records from `from` on, as far as `stop`, have the run's length by their
// bytes: a carriage return and a line feed right after their `length` bytes, no line feed right
// before that carriage return. Whether a carriage return lies inside one the marks tell.
inline std::size_t same_by_bytes(const std::uint8_t* base, std::size_t from, std::size_t stop,
                                 const RunShape& shape) {
    const std::size_t stride = shape.stride;
    const std::size_t most = stop > from ? (stop - from) / stride : 0;  // those before `stop`
    // Two records at a time, then the one that is left or that failed with the second.
    const auto count = [&](auto ends_record) {
        std::size_t n = 0;
        const std::uint8_t* cr = base + from + shape.length;
        for (; n + 2 <= most && ends_record(cr) && ends_record(cr + stride); n += 2)
            cr += 2 * stride;
        if (n < most && ends_record(cr)) ++n;
        return n;
    };
    const auto cr_lf_at = [](const std::uint8_t* cr) {
        const std::uint16_t cr_lf = line_rule::cr | line_rule::lf << 8;
        std::uint16_t two;
        std::memcpy(&two, cr, 2);
        return two == cr_lf;
    };
    // A record of no bytes ends at a carriage return right after the line feed before it.
    if (shape.length == 0) return count(cr_lf_at);
    return count([&](const std::uint8_t* cr) { return cr_lf_at(cr) && cr[-1] != line_rule::lf; });
}

// The marks among bytes `from` to `to` - 1 (`from` < `to`).
std::size_t marks_among(const std::uint64_t* marks, std::size_t from, std::size_t to);

// How many of the `n` records from `from` on that same_by_bytes found have no other mark than
// the carriage return at their end, by the marks of the bytes they span, a word at a time,
// against those a run of the shape has there: those that lie before the first word that
// differs. (Where the marks are as many as the records, they are those.)
inline std::size_t same_by_marks(const std::uint64_t* marks, std::size_t from, std::size_t n,
                                 const RunShape& shape) {
    if (n == 0) return 0;
    const std::size_t to = from + n * shape.stride, last = (to - 1) / 64;
    // A mark every `stride` bytes from bit 0, and how a word moves the marks against the next.
    std::uint64_t step = 0;
    for (std::size_t b = 0; b < 64; b += shape.stride) step |= std::uint64_t{1} << b;
    const std::size_t shift = 64 % shape.stride;
    std::size_t word = from / 64;
    // Where the next carriage return of the run stands from the word's first byte.
    std::size_t r = from % 64 + shape.length;
    std::uint64_t spanned = ~std::uint64_t{0} << (from % 64);
    for (;; ++word) {
        std::uint64_t expected = 0;
        if (r < shape.stride) [[likely]] {
            if (r < 64) expected = step << r;
            r = r < shift ? r + shape.stride - shift : r - shift;
        } else {
            for (; r < 64; r += shape.stride) expected |= std::uint64_t{1} << r;
            r -= 64;
        }
        if (word == last && to % 64 != 0) spanned &= (std::uint64_t{1} << (to % 64)) - 1;
        if (((marks[word] ^ expected) & spanned) != 0) [[unlikely]]
            return word * 64 > from ? (word * 64 - from) / shape.stride : 0;
        if (word == last) return n;
        spanned = ~std::uint64_t{0};
    }
}

}  // namespace block_walk

// Every record of the block in turn, by the reading rule: `take(record, after)`, where
// `after` is the rest of the block behind the record. Each record has `wide_slack` bytes
// readable after it. False when a record is longer than 32,766 bytes: those before it are
// taken, it and those after it are not.
template <class Take>
[[gnu::flatten]] bool take_block_records(const RecordBlock& block, Take&& take) {
    const std::uint8_t* const base = block.bytes.get();
    const std::uint64_t* const marks = block.marks.get();
    const std::size_t end = block.end;
    block_walk::Place p = block_walk::place_at(marks, block.begin);
    while (p.from < end) {
        std::size_t at;
        if (!block_walk::next_record(base, marks, p, at)) [[unlikely]]
            return false;
        std::size_t next = at + 1;
        if (next < end && base[next] == line_rule::lf) ++next;
        take(std::string_view(reinterpret_cast<const char*>(base + p.from), at - p.from),
             std::string_view(reinterpret_cast<const char*>(base + next), end - next));
        p.from = next;
    }
    return true;
}

// The same records, those of a run of one length (as most files have them) given together:
// `take_run(run, after)` for each run found, `take(record, after)` for every other record, in
// their order. A run is looked for where two records of one length follow each other, and
// taken up to `run_bytes` at a time, so that its bytes are still at hand when it is rebuilt.
template <class Take, class TakeRun>
[[gnu::flatten]] bool take_block_runs(const RecordBlock& block, Take&& take, TakeRun&& take_run) {
    // A run is taken first 8 records at a time, then twice as many each time up to about
    // `run_bytes`: where it ends soon, the records looked at past its end are few.
    constexpr std::size_t run_bytes = 8192;
    const std::uint8_t* const base = block.bytes.get();
    const std::uint64_t* const marks = block.marks.get();
    const std::size_t end = block.end;
    const auto rest = [&](std::size_t from) {
        return std::string_view(reinterpret_cast<const char*>(base + from), end - from);
    };
    block_walk::Place p = block_walk::place_at(marks, block.begin);
    block_walk::RunShape shape;
    std::size_t last_length = static_cast<std::size_t>(-1);
    while (p.from < end) {
        std::size_t at;
        if (!block_walk::next_record(base, marks, p, at)) [[unlikely]]
            return false;
        const std::size_t length = at - p.from;
        std::size_t next = at + 1;
        if (next < end && base[next] == line_rule::lf) ++next;
        take(std::string_view(reinterpret_cast<const char*>(base + p.from), length), rest(next));
        p.from = next;
        if (length != last_length) [[likely]] {
            last_length = length;
            continue;
        }
        if (shape.length != length) shape.make(length);
        const std::size_t from = next;
        for (std::size_t span = 8 * shape.stride;;
             span = std::min(2 * span, std::max(run_bytes, shape.stride))) {
            const std::size_t stop = std::min(end, p.from + span);
            std::size_t n = block_walk::same_by_bytes(base, p.from, stop, shape);
            if (n == 0) break;
            if (block_walk::marks_among(marks, p.from, p.from + n * shape.stride) != n) [[unlikely]]
                n = block_walk::same_by_marks(marks, p.from, n, shape);
            if (n == 0) break;
            const std::size_t after = p.from + n * shape.stride;
            take_run(RecordRun{reinterpret_cast<const char*>(base + p.from), length, n},
                     rest(after));
            p.from = after;
            if (stop == end || after + shape.stride <= stop) break;  // the run ended
        }
        if (p.from != from) p = block_walk::place_at(marks, p.from);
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

    // Room for `lines` lines of `length` bytes each and their ends, with the wide room after
    // them: the first line's place. `lines_added` once they are there.
    char* room_for_lines(std::size_t lines, std::size_t length) {
        const std::size_t bytes = lines * (length + 2);
        if (size + bytes > capacity) [[unlikely]]
            grow(size + bytes);
        return reinterpret_cast<char*>(data.get() + size);
    }
    void lines_added(std::size_t lines, std::size_t length) { size += lines * (length + 2); }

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
