#include "batch/split_glue.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "batch/named_files.h"
#include "foundation/failure.h"
#include "foundation/file_names.h"
#include "foundation/number.h"
#include "foundation/stop.h"
#include "foundation/work_crew.h"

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

// The `length` bytes at `from`, which has `wide_slack` bytes readable after them, to `to`,
// which has the room: a short stretch in one move of the whole slack.
inline void copy_stretch(char* to, const char* from, std::size_t length) {
    if (length <= wide_slack) [[likely]]
        std::memcpy(to, from, wide_slack);
    else
        std::memcpy(to, from, length);
}

// A line that needs more room than is left: appended by the output itself, which grows.
[[gnu::noinline]] Cursor grown_line(BlockOutput& out, Cursor place, const char* from,
                                    std::size_t length) {
    out.size = static_cast<std::size_t>(place.at - reinterpret_cast<char*>(out.data.get()));
    out.write_line_wide(
        length, [&](char* to) { copy_stretch(to, from, length); }, 0);
    return cursor_of(out);
}

// The `length` bytes at `from` (with `wide_slack` readable after them) and a line end.
[[gnu::always_inline]] inline void put_line(BlockOutput& out, Cursor& place, const char* from,
                                            std::size_t length) {
    if (static_cast<std::size_t>(place.end - place.at) < length + 2) [[unlikely]] {
        place = grown_line(out, place, from, length);
        return;
    }
    copy_stretch(place.at, from, length);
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
    const auto crew = BlockCrew<SplitJob>::start(input, SplitJob(column), 2);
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
        if (bytes_[at] != line_rule::cr || at - from > max_record_length ||
            (at != from && bytes_[at - 1] == line_rule::lf))
            return false;
        bits_ &= bits_ - 1;
        return true;
    }
    const char* bytes() const { return reinterpret_cast<const char*>(bytes_); }
    std::string_view record(std::size_t at) const {
        return {reinterpret_cast<const char*>(bytes_ + from), at - from};
    }
    // Past the record that ends at `at`, and the line feed after it.
    void step(std::size_t at) {
        from = at + 1;
        if (from < end_ && bytes_[from] == line_rule::lf) ++from;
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
std::uint64_t glue_run(MarkedRecords& left_records, MarkedRecords& right_records, RecordFile& glued,
                       std::uint64_t most) {
    constexpr std::size_t run_most = 64;
    std::size_t starts[run_most], lengths[run_most];
    MarkedRecords left = left_records, right = right_records;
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
            MarkedRecords left(left_bytes, left_marks, left_begin, left_end);
            second.take_marked(
                [&](const std::uint8_t* right_bytes, const std::uint64_t* right_marks,
                    std::size_t right_begin, std::size_t right_end) {
                    MarkedRecords right(right_bytes, right_marks, right_begin, right_end);
                    lines = glue_run(left, right, glued, most);
                    return right.from;
                },
                where::glue_read_write);
            return left.from;
        },
        where::batch_read);
    return lines;
}

}  // namespace

void glue_records(RecordFile& first, RecordFile& second, RecordFile& glued,
                  const BatchProgress& progress) {
    std::uint64_t count = 0;
    while (!first.at_end()) {
        const std::uint64_t until =
            progress ? batch_progress_every - count % batch_progress_every : ~std::uint64_t{0};
        std::uint64_t lines =
            about_file(glued.name(), [&] { return glue_marked(first, second, glued, until); });
        if (lines == 0) {
            // A record that needs more than its buffer shows, or is not there: this line is
            // read record by record, the first file's record before the second's.
            const std::string_view left =
                about_file(first.name(), [&] { return first.read_view(where::batch_read); });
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
            lines = 1;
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
