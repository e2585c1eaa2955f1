#include "batch/split_glue.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "batch/named_files.h"
#include "foundation/failure.h"
#include "foundation/file_names.h"
#include "foundation/number.h"
#include "foundation/simd.h"
#include "foundation/stop.h"
#include "foundation/work_crew.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorn {

namespace {

// Lines appended to a block's output through a place held in registers: a job writes many
// short lines in a row, and the output's members would be loaded and stored again at every
// one (its bytes may alias them). `end` is where the output's room ends.
struct Cursor {
    char* at;
    char* end;
};

Cursor cursor_of(BlockOutput& out) {
    char* const base = reinterpret_cast<char*>(out.data.get());
    return {base + out.size, base + out.capacity};
}

// A line that needs more room than is left: appended by the output itself, which grows.
[[gnu::noinline]] Cursor grown_line(BlockOutput& out, Cursor place, const char* from,
                                    std::size_t length) {
    out.size = static_cast<std::size_t>(place.at - reinterpret_cast<char*>(out.data.get()));
    out.write_line_wide(
        length, [&](char* to) { copy_wide(to, from, length); }, 0);
    return cursor_of(out);
}

// The `length` bytes at `from` (with `wide_slack` readable after them) and a line end.
[[gnu::always_inline]] inline void put_line(BlockOutput& out, Cursor& place, const char* from,
                                            std::size_t length) {
    if (static_cast<std::size_t>(place.end - place.at) < length + 2) [[unlikely]] {
        place = grown_line(out, place, from, length);
        return;
    }
    copy_wide(place.at, from, length);
    std::memcpy(place.at + length, "\r\n", 2);
    place.at += length + 2;
}

void close_cursor(BlockOutput& out, Cursor place) {
    out.size = static_cast<std::size_t>(place.at - reinterpret_cast<char*>(out.data.get()));
}

// What a worker makes of a block for the split: the halves of its records, in two blocks.
struct SplitJob {
    std::size_t column;
    BlockOutput left, right;
    std::uint64_t records = 0;
    std::size_t last_length = 0;
    bool too_long = false;  // the block ends at a record longer than 32,766 bytes

    explicit SplitJob(std::size_t c) : column(c) {}
    SplitJob(const SplitJob& other) : column(other.column) {}
    // The records as take_block_records finds them, in a loop of its own: with two outputs
    // its places do not all fit in registers when it is made of the general one.
    void run(const RecordBlock& block) {
        const std::uint8_t* const base = block.bytes.get();
        const std::uint64_t* const marks = block.marks.get();
        const std::size_t end = block.end, cut = column;
        std::size_t from = block.begin, word = from / 64, last = last_length;
        std::uint64_t bits = marks[word] & (~std::uint64_t{0} << (from % 64));
        std::uint64_t count = 0;
        Cursor l = cursor_of(left), r = cursor_of(right);
        too_long = false;
        while (from < end) {
            while (bits == 0) bits = marks[++word];
            const std::size_t at = word * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
            bits &= bits - 1;
            // A carriage return right after a line feed of the record belongs to it.
            if (at != from && base[at - 1] == line_rule::lf) [[unlikely]]
                continue;
            const std::size_t n = at - from;
            if (n > max_record_length) [[unlikely]] {
                too_long = true;
                break;
            }
            // Both halves are copied wide: the record has the slack after it, so the right
            // one may start at its end when it is no longer than the column.
            const char* const record = reinterpret_cast<const char*>(base + from);
            const std::size_t kept = n < cut ? n : cut;
            put_line(left, l, record, kept);
            put_line(right, r, record + kept, n - kept);
            last = n;
            ++count;
            // A line feed after the carriage return goes with it; one past the block's end
            // (where the bytes that wait may start) ends the loop all the same.
            from = at + 1 + (base[at + 1] == line_rule::lf ? 1 : 0);
        }
        close_cursor(left, l);
        close_cursor(right, r);
        records = count;
        last_length = last;
    }
};

}  // namespace

std::size_t split_records(RecordFile& input, RecordFile& left, RecordFile& right,
                          std::size_t column, const BatchProgress& progress) {
    std::size_t last_length = 0;
    std::uint64_t count = 0;
    const auto merge = [&](SplitJob& job) {
        const std::uint64_t reports = multiples_passed(count, job.records, batch_progress_every);
        count += job.records;
        if (job.records > 0) last_length = job.last_length;
        about_file(left.name(), [&] { left.write_block(job.left, where::split_write); });
        about_file(right.name(), [&] { right.write_block(job.right, where::split_write); });
        for (std::uint64_t i = 0; i < reports && progress; ++i) progress();
        if (job.too_long) {
            about_file(input.name(),
                       [] { throw RunFailure(code::illegal_function_call, where::batch_read); });
        }
    };
    // Records of 8 bytes or more go in blocks of the full size, as if to one file: their two
    // halves take at most a third more than the block, and every block handed over costs each
    // thread a wake-up; shorter ones (down to a bare carriage return, which becomes 4 bytes) in
    // half-size blocks. Their length is seen in the first buffer (which the first look at the
    // end reads in); long ones, with no worker to be had, are taken one by one: the split only
    // copies them, and on one thread a block costs it more than it saves.
    input.at_end();
    const std::size_t mean = input.mean_record_length();
    auto crew = BlockCrew<SplitJob>::start(input, SplitJob(column), mean >= 8 ? 1 : 2);
    if (crew && crew->alone() && mean >= g_crew_settings.long_records) crew.reset();
    run_blocks(input, crew.get(), where::batch_read, merge, [&] {
        const std::string_view bytes =
            about_file(input.name(), [&] { return input.read_view(where::batch_read); });
        last_length = bytes.size();
        about_file(left.name(),
                   [&] { left.write_line(bytes.substr(0, column), where::split_write); });
        about_file(right.name(), [&] {
            right.write_line(bytes.size() > column ? bytes.substr(column) : std::string_view(),
                             where::split_write);
        });
        if (progress && ++count % batch_progress_every == 0) progress();
    });
    return last_length;
}

void print_split(Console& console, const std::string& left_name, const std::string& right_name,
                 std::size_t column, std::size_t last_length) {
    // The right file's records are empty when the last record is no longer than the column:
    // their length is 0, not the difference.
    const std::size_t right_length = last_length > column ? last_length - column : 0;
    console.print_line("Two files were made: " + left_name + " and " + right_name);
    console.print_line();
    console.print_text(left_name + " has records that are ");
    console.print_text(format_number(static_cast<Number>(column)));
    console.print_line("bytes long.");
    console.print_text(right_name + " has records that are ");
    console.print_text(format_number(static_cast<Number>(right_length)));
    console.print_line("bytes long.");
    console.print_line();
    console.print_line(
        "You can use the /G switch to GLUE them together.  VORNIT will do the same thing."
        "See the VORN-SDF Documentation, last few sentences.");
}

void run_split(Console& console, RecordFiles& files, const SwitchSettings& settings) {
    RecordFile& input = open_input(files, settings.first_name, where::batch_open_input);
    const DerivedName derived = derive_prefix(settings.first_name);
    const std::string left_name = derived.prefix + "LEF";
    const std::string right_name = derived.prefix + "RIG";
    RecordFile& left = open_output(files, left_name, where::split_open_outputs);
    RecordFile& right = open_output(files, right_name, where::split_open_outputs);
    const auto column = static_cast<std::size_t>(settings.split_column);
    const std::size_t last_length = split_records(input, left, right, column);
    close_output(files, left, where::split_write);
    close_output(files, right, where::split_write);
    files.close_all(where::split_write);
    print_split(console, left_name, right_name, column, last_length);
}

namespace {

// The records of a read buffer, from `from` on, one after the other as its marks show them.
// `Paired`: the buffer's records all end in a carriage return and a line feed (lines_paired),
// so that every mark ends a record and the next begins two bytes on, with nothing to look at.
template <bool Paired>
class MarkedRecords {
  public:
    MarkedRecords(const std::uint8_t* bytes, const std::uint64_t* marks, std::size_t begin,
                  std::size_t end)
        : bytes_(bytes),
          marks_(marks),
          end_(end),
          words_((end + 63) / 64),
          word_(begin / 64),
          bits_(marks[begin / 64] & (~std::uint64_t{0} << (begin % 64))),
          from(begin) {}

    // The carriage return of the next record when it is one take_views would give; false
    // when the buffer holds no more or the record needs more of the reading rule.
    bool next(std::size_t& at) {
        while (bits_ == 0) {
            if (++word_ >= words_) return false;
            bits_ = marks_[word_];
        }
        at = word_ * 64 + static_cast<unsigned>(__builtin_ctzll(bits_));
        if (at - from > max_record_length) return false;
        if constexpr (!Paired) {
            if (bytes_[at] != line_rule::cr || (at != from && bytes_[at - 1] == line_rule::lf))
                return false;
        }
        bits_ &= bits_ - 1;
        return true;
    }
    const char* bytes() const { return reinterpret_cast<const char*>(bytes_); }
    std::string_view record(std::size_t at) const {
        return {reinterpret_cast<const char*>(bytes_ + from), at - from};
    }
    // Past the record that ends at `at`, and the line feed after it.
    void step(std::size_t at) {
        if constexpr (Paired) {
            from = std::min(at + 2, end_);
        } else {
            from = at + 1;
            if (from < end_ && bytes_[from] == line_rule::lf) ++from;
        }
    }

  private:
    const std::uint8_t* bytes_;
    const std::uint64_t* marks_;
    std::size_t end_, words_, word_;
    std::uint64_t bits_;

  public:
    std::size_t from;  // where the next record begins
};

// Up to `most` lines glued from the records of `left` and `right` as far as both show them;
// the lines glued. The second file's records are found a run at a time, then the first file's
// glued to them: each loop holds the places of one buffer only, few enough to stay in
// registers while the lines are written.
template <class Records>
std::uint64_t glue_run(Records& left_records, Records& right_records, RecordFile& glued,
                       std::uint64_t most) {
    constexpr std::size_t run_most = 64;
    std::size_t starts[run_most], lengths[run_most];
    Records left = left_records, right = right_records;
    std::uint64_t lines = 0;
    while (lines < most) {
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(run_most, most - lines));
        std::size_t found = 0;
        for (std::size_t at; found < wanted && right.next(at); ++found) {
            starts[found] = right.from;
            lengths[found] = at - right.from;
            right.step(at);
        }
        if (found == 0) break;
        const char* const right_bytes = right.bytes();
        std::size_t glued_now = 0;
        // A stop request is heard before every line, as a read hears it.
        for (std::size_t at; glued_now < found &&
                             g_stop_signal.load(std::memory_order_relaxed) == 0 && left.next(at);
             ++glued_now) {
            const std::string_view l = left.record(at);
            const char* const r = right_bytes + starts[glued_now];
            const std::size_t r_size = lengths[glued_now];
            glued.write_line_wide(
                l.size() + r_size,
                [&](char* out) {
                    copy_wide(out, l.data(), l.size());
                    copy_wide(out + l.size(), r, r_size);
                },
                where::glue_read_write);
            left.step(at);
        }
        lines += glued_now;
        if (glued_now < found) {
            // The second file's records not glued stay to be read.
            right.from = starts[glued_now];
            break;
        }
    }
    left_records = left;
    right_records = right;
    return lines;
}

// Up to `most` lines from records that both read buffers show whole, taken from their marks
// together; the lines glued. Each record lies in its read buffer and is copied wide.
std::uint64_t glue_marked(RecordFile& first, RecordFile& second, RecordFile& glued,
                          std::uint64_t most) {
    std::uint64_t lines = 0;
    first.take_marked(
        [&](const std::uint8_t* left_bytes, const std::uint64_t* left_marks, std::size_t left_begin,
            std::size_t left_end) {
            std::size_t left_from = left_begin;
            // Both buffers' records all ended the usual way: found from the marks alone.
            const bool paired = first.lines_paired() && second.lines_paired();
            second.take_marked(
                [&](const std::uint8_t* right_bytes, const std::uint64_t* right_marks,
                    std::size_t right_begin, std::size_t right_end) {
                    const auto glue = [&](auto left, auto right) {
                        lines = glue_run(left, right, glued, most);
                        left_from = left.from;
                        return right.from;
                    };
                    if (paired)
                        return glue(
                            MarkedRecords<true>(left_bytes, left_marks, left_begin, left_end),
                            MarkedRecords<true>(right_bytes, right_marks, right_begin, right_end));
                    return glue(
                        MarkedRecords<false>(left_bytes, left_marks, left_begin, left_end),
                        MarkedRecords<false>(right_bytes, right_marks, right_begin, right_end));
                },
                where::glue_read_write);
            return left_from;
        },
        where::batch_read);
    return lines;
}

// ---- the glue on workers ----
//
// A read buffer of the first file goes whole to a worker (as a split's does), with the second
// file's records for its lines copied beside it: the program's thread only counts the first
// file's records and finds as many of the second's from their marks; the worker glues them.
// Where the second file's records need more of the reading rule (or have ended, or failed to
// read), the lines found go first and the rest of the buffer's lines are read line by line.

// What a block of the first file and the second file's records for it may hold together, in
// quarters of the largest block (the second file's records six of them at most). The blocks are
// made smaller where the second file's records are longer, so that what each worker holds (the
// two, and the lines glued from them) stays the same whatever the files: where a block's
// records of the second file do not fit, the rest of its lines are glued line by line, and
// where even the smallest block would not leave them room, the glue goes on without the
// workers.
constexpr std::size_t slot_quarter_blocks = 10, right_quarter_blocks = 6;
constexpr unsigned glue_workers_most = 3;

// The records from `from` on as their marks show them, before `end` (where a record ends),
// `most` at most and only those whose carriage return stands before `limit`: how many, where
// the next one begins, where the last one ends, and why the walk stopped short. In a block (no
// byte 0 or 26 among the bytes) a carriage return right after a line feed of its record goes
// on with it; in a read buffer such a record, a record longer than 32,766 bytes and a mark of
// a byte 0 or 26 end the walk (`odd`): the reading rule takes it otherwise. Only a record that
// may be long or a line feed before a carriage return is looked at more closely.
struct Walk {
    std::size_t lines = 0;
    std::size_t from = 0;  // where the record after the last one begins
    std::size_t last = 0;  // where the last one ends (its carriage return)
    bool too_long = false, odd = false;
};

#if defined(__SSE2__)
// Bit b for byte b of the 64 at `p` that is `value`.
inline std::uint64_t byte_bits(const std::uint8_t* p, std::uint8_t value) {
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(value));
    std::uint64_t bits = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        bits |= static_cast<std::uint64_t>(
                    static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted))))
                << (16 * i);
    }
    return bits;
}
#endif

template <bool InBlock>
[[gnu::always_inline]] inline Walk walk_records(const std::uint8_t* base,
                                                const std::uint64_t* marks, std::size_t from,
                                                std::size_t end, std::size_t limit,
                                                std::size_t most) {
    Walk walk;
    walk.from = from;
    if (from >= end) return walk;
    const std::size_t words = (end + 63) / 64;
    std::size_t word = from / 64, lines = 0;
    std::size_t last = from - 1;  // the record taken last ends here, or the first begins after
    std::uint64_t bits = marks[word] & (~std::uint64_t{0} << (from % 64));
    const auto after = [&](std::size_t at) {
        return lines == 0 ? from : at + 1 + (at + 1 < end && base[at + 1] == line_rule::lf ? 1 : 0);
    };
#if defined(__SSE2__)
    // The records that end in a word of marks are taken at once when none of them needs a
    // closer look: no line feed before a carriage return, every mark a carriage return, none
    // long. The bytes of the word are looked at (the buffer has room past its end for that);
    // a word where some record needs more is walked record by record.
    const bool by_words = simd_level() != SimdLevel::portable;
    std::size_t slow_word = SIZE_MAX;
#endif
    while (lines < most) {
        while (bits == 0) {
            if (++word >= words) goto done;
            bits = marks[word];
        }
#if defined(__SSE2__)
        if (by_words && word != slow_word) {
            const std::uint8_t* const bytes = base + word * 64;
            const std::uint64_t before =
                byte_bits(bytes, line_rule::lf) << 1 |
                (word > 0 && bytes[-1] == line_rule::lf ? std::uint64_t{1} : 0);
            const std::size_t first = word * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
            const std::size_t top =
                word * 64 + 63 - static_cast<std::size_t>(__builtin_clzll(bits));
            const std::size_t count = bits_set(bits);
            if ((bits & before) == 0 && top < limit && count <= most - lines &&
                first - last <= max_record_length + 1 &&
                (InBlock || (bits & ~byte_bits(bytes, line_rule::cr)) == 0)) {
                lines += count;
                last = top;
                bits = 0;
                continue;
            }
            slow_word = word;
        }
#endif
        {
            const std::size_t at = word * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
            if (at >= limit) break;
            if (!InBlock && base[at] != line_rule::cr) [[unlikely]] {
                walk.odd = true;
                break;
            }
            if (at - last > max_record_length + 1 || (at != 0 && base[at - 1] == line_rule::lf))
                [[unlikely]] {
                const std::size_t start = after(last);
                if (at != start && base[at - 1] == line_rule::lf) {
                    if (!InBlock) {
                        walk.odd = true;
                        break;
                    }
                    bits &= bits - 1;
                    continue;
                }
                if (at - start > max_record_length) {
                    walk.too_long = walk.odd = true;
                    break;
                }
            }
            bits &= bits - 1;
            last = at;
            ++lines;
        }
    }
done:
    walk.lines = lines;
    walk.last = last;
    walk.from = after(last);
    return walk;
}

// The records of a block from `from` on, `most` at most.
Walk block_lines(const RecordBlock& block, std::size_t from, std::size_t most) {
    return walk_records<true>(block.bytes.get(), block.marks.get(), from, block.end, block.end,
                              most);
}

// The second file's records gathered for a block's lines: each as take_views would give it,
// with its line end, one after the other (a carriage return that ended a buffer gets its line
// feed here, so that a record after it that begins with one keeps it); the worker marks them
// itself.
struct Gathered {
    std::size_t lines = 0;
    bool full = false;          // the room was too small for the next one
    std::exception_ptr failed;  // a read of the second file that failed after them
};

// Up to `most` next records of `second`, as long as take_views would give them, copied to the
// end of `into` (which grows), `room` bytes at most.
Gathered gather_records(RecordFile& second, RecordBlock& into, std::size_t most, std::size_t room) {
    Gathered got;
    into.end = 0;
    while (got.lines < most) {
        bool ran = false, whole = false;  // whether the buffer's records were all taken
        second.take_marked(
            [&](const std::uint8_t* bytes, const std::uint64_t* marks, std::size_t begin,
                std::size_t end) {
                ran = true;
                // A record is taken when its bytes, its line end and a line feed added fit.
                const std::size_t left = room - into.end;
                const std::size_t limit = left > 2 ? std::min(end, begin + (left - 2)) : begin;
                const Walk walk =
                    walk_records<false>(bytes, marks, begin, end, limit, most - got.lines);
                got.lines += walk.lines;
                got.full = !walk.odd && walk.from < end && got.lines < most;
                const std::size_t size = walk.from - begin;
                if (into.end + size + 1 > into.capacity) {
                    std::size_t capacity = std::min(into.capacity + into.capacity / 2, room + 1);
                    if (capacity < into.end + size + 1) capacity = into.end + size + 1;
                    RecordBlock bigger;
                    bigger.make(capacity);
                    if (into.end > 0) std::memcpy(bigger.bytes.get(), into.bytes.get(), into.end);
                    bigger.end = into.end;
                    into = std::move(bigger);
                }
                std::memcpy(into.bytes.get() + into.end, bytes + begin, size);
                into.end += size;
                whole = walk.from == end;
                if (whole && bytes[end - 1] == line_rule::cr)
                    into.bytes[into.end++] = line_rule::lf;
                return walk.from;
            },
            where::glue_read_write);
        if (!ran && g_stop_signal.load(std::memory_order_relaxed) != 0) break;
        if ((ran && !whole) || got.lines == most) break;
        // The buffer's records are all taken: the next ones are read in, only when a line
        // needs them (a read ahead could fail, or wait, where one thread's would not).
        try {
            if (about_file(second.name(), [&] { return second.at_end(); })) break;
        } catch (const RunFailure&) {
            got.failed = std::current_exception();
            break;
        }
    }
    return got;
}

// What a worker makes of a block of the first file and the second file's records for it.
struct GlueSlot {
    RecordBlock left, right;
    std::size_t lines = 0;
    BlockOutput glued;
    WorkCrew::Task task;

    // The lines: each record of the block followed by the right one. The right ones end at
    // each carriage return, which the worker marks.
    void run() {
        mark_specials(right.bytes.get(), right.end, right.marks.get());
        const std::uint8_t* const base = left.bytes.get();
        const std::uint64_t* const marks = left.marks.get();
        const std::uint8_t* const right_base = right.bytes.get();
        const std::uint64_t* const right_marks = right.marks.get();
        block_walk::Place place = block_walk::place_at(marks, left.begin);
        std::size_t right_from = 0, right_word = 0;
        std::uint64_t right_bits = right_marks[0];
        Cursor out = cursor_of(glued);
        for (std::size_t line = 0; line < lines; ++line) {
            // The block's lines were counted by block_lines: none of them is too long.
            std::size_t at;
            block_walk::next_record(base, marks, place, at);
            const std::size_t from = place.from;
            while (right_bits == 0) right_bits = right_marks[++right_word];
            const std::size_t right_at =
                right_word * 64 + static_cast<std::size_t>(__builtin_ctzll(right_bits));
            right_bits &= right_bits - 1;
            const char* const l = reinterpret_cast<const char*>(base + from);
            const char* const r = reinterpret_cast<const char*>(right_base + right_from);
            const std::size_t l_size = at - from, r_size = right_at - right_from;
            if (static_cast<std::size_t>(out.end - out.at) < l_size + r_size + 2) [[unlikely]] {
                glued.size =
                    static_cast<std::size_t>(out.at - reinterpret_cast<char*>(glued.data.get()));
                glued.write_line_wide(
                    l_size + r_size,
                    [&](char* to) {
                        copy_wide(to, l, l_size);
                        copy_wide(to + l_size, r, r_size);
                    },
                    0);
                out = cursor_of(glued);
            } else {
                copy_wide(out.at, l, l_size);
                copy_wide(out.at + l_size, r, r_size);
                std::memcpy(out.at + l_size + r_size, "\r\n", 2);
                out.at += l_size + r_size + 2;
            }
            place.from = at + 1 + (base[at + 1] == line_rule::lf ? 1 : 0);
            right_from = right_at + 1 + (right_base[right_at + 1] == line_rule::lf ? 1 : 0);
        }
        close_cursor(glued, out);
    }
};

// The blocks in flight, one for each worker, merged in the order they were read.
class GlueCrew {
  public:
    // nullptr when the glue is better run on the program's thread alone (see CrewSettings).
    static std::unique_ptr<GlueCrew> start(RecordFile& first) {
        if (!first.is_regular() ||
            first.length() - first.bytes_taken() < g_crew_settings.least_bytes)
            return nullptr;
        // The program's thread, which finds the records of both files, is the bound with three
        // workers already: a fourth would only hold its blocks in memory.
        const unsigned workers = std::min(crew_workers(), glue_workers_most);
        if (workers == 0) return nullptr;
        // Half the blocks of other passes: with the second file's records for them and the
        // lines glued from them, what a worker holds stays about what it holds there.
        const std::size_t block = std::max<std::size_t>(g_crew_settings.block_bytes / 2, 64);
        return std::unique_ptr<GlueCrew>(new GlueCrew(workers, block));
    }
    ~GlueCrew() { crew_.reset(); }  // the workers end before the slots they use go

    // The first file's buffer to a worker with the second file's records for it, each
    // finished block to `merge(lines, output)` in order; the lines that cannot go to a worker
    // are glued here by `line_by_line(block, from)` after every block before them.
    // False, with nothing taken, when the buffer cannot go as a block.
    template <class Merge, class Lines>
    bool offer(RecordFile& first, RecordFile& second, Merge& merge, Lines& line_by_line) {
        if (alone_ || !first.block_ready()) return false;
        const std::size_t first_mean = looked_ ? 0 : first.mean_record_length();
        GlueSlot& slot = *slots_[next_ % slots_.size()];
        if (next_ - oldest_ == slots_.size()) merge_oldest(merge);
        // Until the look, the file reads on into a buffer like its own: the glue may go on
        // without the workers, through the file's buffer as every record-by-record pass does.
        const std::size_t next_buffer = looked_ ? block_bytes_ : g_record_buffer_sizes.read;
        if (slot.left.capacity != next_buffer) slot.left.make(next_buffer);
        if (!first.take_block(slot.left, where::batch_read)) return false;
        // The second file's records get the room the block leaves; a buffer made for a
        // smaller block is made again, so that it holds no more than that.
        const std::size_t room =
            std::min(slot_bytes_ - std::min(slot.left.capacity, most_block_), right_most_);
        if (!slot.right.bytes || slot.right.capacity > room + 1)
            slot.right.make(std::min(room + 1, most_block_));
        const Walk lines = block_lines(slot.left, slot.left.begin, SIZE_MAX);
        // Looked at in the first block that has a line, with the second file's first records
        // read in (where one thread reads them: after the first file's first record): where
        // the glued lines are long, the glue runs faster on this thread.
        if (!looked_ && lines.lines > 0) {
            looked_ = true;
            second.take_marked([](const std::uint8_t*, const std::uint64_t*, std::size_t begin,
                                  std::size_t) { return begin; },
                               where::glue_read_write);
            about_file(second.name(), [&] { return second.at_end(); });
            alone_ = first_mean + second.mean_record_length() >= g_crew_settings.long_records;
            if (alone_) {
                line_by_line(slot.left, slot.left.begin);
                return true;
            }
        }
        const Gathered got = gather_records(second, slot.right, lines.lines, room);
        slot.lines = got.lines;
        const std::size_t glued_to = got.lines == lines.lines
                                         ? lines.from
                                         : block_lines(slot.left, slot.left.begin, got.lines).from;
        fit_blocks(glued_to - slot.left.begin, slot.right.end, got.full);
        if (got.lines == lines.lines && !lines.too_long && !got.failed) {
            if (crew_ || (crew_ = WorkCrew::start(workers_))) {
                ++next_;
                crew_->hand(slot.task);
                return true;
            }
            alone_ = true;  // the system gives no thread
        }
        // The lines found go first, here, after every block before them; then the failed
        // read, or the rest of the block line by line.
        drain(merge);
        slot.run();
        merge(slot.lines, slot.glued);
        if (got.failed) std::rethrow_exception(got.failed);
        line_by_line(slot.left, glued_to);
        return true;
    }
    template <class Merge>
    void drain(Merge& merge) {
        while (oldest_ != next_) merge_oldest(merge);
    }

  private:
    GlueCrew(unsigned workers, std::size_t block_bytes)
        : workers_(workers),
          most_block_(block_bytes),
          step_(std::max<std::size_t>(block_bytes / 16, 1)),
          least_block_(std::max<std::size_t>(block_bytes / 8, 64)),
          slot_bytes_(block_bytes * slot_quarter_blocks / 4),
          right_most_(block_bytes * right_quarter_blocks / 4),
          block_bytes_(block_bytes) {
        for (unsigned i = 0; i < workers; ++i) {
            slots_.push_back(std::make_unique<GlueSlot>());
            GlueSlot& slot = *slots_.back();
            slot.task.run = [&slot] { slot.run(); };
        }
    }
    // The size of the blocks to come, from the bytes of the block's lines whose records of the
    // second file were gathered and of those records: as large as leaves those of a block like
    // it room. Smaller at once when they did not all fit (`full`); larger only by more than a
    // step, so that blocks of changing records do not make their buffers anew every time.
    void fit_blocks(std::size_t left_bytes, std::size_t right_bytes, bool full) {
        if (left_bytes == 0) return;  // no line to go by
        std::uint64_t fit = std::uint64_t{slot_bytes_} * left_bytes / (left_bytes + right_bytes);
        if (right_bytes > 0)
            fit = std::min(fit, std::uint64_t{right_most_} * left_bytes / right_bytes);
        std::size_t next = static_cast<std::size_t>(std::min<std::uint64_t>(fit, most_block_));
        next -= next % step_;
        if (full) next = std::min(next, block_bytes_ > step_ ? block_bytes_ - step_ : 0);
        if (next < least_block_) {
            if (full) alone_ = true;
            next = least_block_;
        }
        if (next < block_bytes_ || next > block_bytes_ + step_) block_bytes_ = next;
    }
    template <class Merge>
    void merge_oldest(Merge& merge) {
        GlueSlot& slot = *slots_[oldest_++ % slots_.size()];
        crew_->wait(slot.task);
        merge(slot.lines, slot.glued);
    }

    unsigned workers_;
    std::size_t most_block_, step_, least_block_;
    std::size_t slot_bytes_;   // a block and the second file's records for it, at most
    std::size_t right_most_;   // the second file's records for a block, at most
    std::size_t block_bytes_;  // the block the first file reads into next
    bool looked_ = false, alone_ = false;
    std::unique_ptr<WorkCrew> crew_;
    std::vector<std::unique_ptr<GlueSlot>> slots_;
    std::uint64_t next_ = 0, oldest_ = 0;
};

}  // namespace

void glue_records(RecordFile& first, RecordFile& second, RecordFile& glued,
                  const BatchProgress& progress) {
    std::uint64_t count = 0;
    first.look_for_pairs();
    second.look_for_pairs();
    // One line of the first file's record and the second's, read as the reading rule reads
    // them, the first before the second.
    const auto glue_line = [&](std::string_view left) {
        const std::string_view right =
            about_file(second.name(), [&] { return second.read_view(where::glue_read_write); });
        about_file(glued.name(), [&] {
            glued.write_line_built(
                left.size() + right.size(),
                [&](char* out) {
                    copy_bytes(out, left.data(), left.size());
                    copy_bytes(out + left.size(), right.data(), right.size());
                },
                where::glue_read_write);
        });
        ++count;
        if (progress && count % batch_progress_every == 0) progress();
    };
    const auto merge = [&](std::size_t lines, BlockOutput& output) {
        const std::uint64_t reports = multiples_passed(count, lines, batch_progress_every);
        count += lines;
        about_file(glued.name(), [&] { glued.write_block(output, where::glue_read_write); });
        for (std::uint64_t i = 0; i < reports && progress; ++i) progress();
    };
    // The rest of a block's records from `from`, each with the second file's next record.
    const auto line_by_line = [&](const RecordBlock& block, std::size_t from) {
        while (from < block.end) {
            const Walk next = block_lines(block, from, 1);
            if (next.too_long)
                about_file(first.name(), [] {
                    throw RunFailure(code::illegal_function_call, where::batch_read);
                });
            glue_line(std::string_view(reinterpret_cast<const char*>(block.bytes.get()) + from,
                                       next.last - from));
            from = next.from;
        }
    };
    const std::unique_ptr<GlueCrew> crew = GlueCrew::start(first);
    for (;;) {
        bool more = false;
        try {
            more = !first.at_end();
            if (more && crew && crew->offer(first, second, merge, line_by_line)) continue;
        } catch (const RunFailure&) {
            if (crew) crew->drain(merge);
            throw;
        }
        if (crew) crew->drain(merge);
        if (!more) return;
        const std::uint64_t until =
            progress ? batch_progress_every - count % batch_progress_every : ~std::uint64_t{0};
        const std::uint64_t lines =
            about_file(glued.name(), [&] { return glue_marked(first, second, glued, until); });
        if (lines == 0) {
            // A record that needs more than its buffer shows, or is not there: this line is
            // read record by record, the first file's record before the second's.
            glue_line(about_file(first.name(), [&] { return first.read_view(where::batch_read); }));
            continue;
        }
        count += lines;
        if (progress && count % batch_progress_every == 0) progress();
    }
}

void print_glue(Console& console, const std::string& glued_name, const std::string& first_name,
                const std::string& second_name) {
    console.print_line("One file was made: " + glued_name);
    console.print_line();
    console.print_line(first_name + " on the LEFT SIDE");
    console.print_line(second_name + " on the RIGHT SIDE");
    console.print_line();
    console.print_line("You can use the /H switch to HACK them apart.");
}

void run_glue(Console& console, RecordFiles& files, const SwitchSettings& settings) {
    RecordFile& first = open_input(files, settings.first_name, where::batch_open_input);
    const DerivedName derived = derive_prefix(settings.first_name);
    RecordFile& second = open_input(files, settings.second_name, where::glue_open_files);
    const std::string glued_name = derived.prefix + "BOT";
    RecordFile& glued = open_output(files, glued_name, where::glue_open_files);
    glue_records(first, second, glued);
    close_output(files, glued, where::glue_read_write);
    files.close_all(where::glue_read_write);
    print_glue(console, glued_name, derived.name, settings.second_name);
}

}  // namespace vorn
