#include "batch/size_tools.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "batch/named_files.h"
#include "foundation/failure.h"
#include "foundation/number.h"
#include "foundation/work_crew.h"

namespace vorn {

namespace {

// The size every record gets. A size with a fraction works as its whole part, the part the
// size file is named after, so that the name, the records and the summary agree.
std::size_t size_used(Number fix_size) {
    return static_cast<std::size_t>(round_down(fix_size));
}

std::string size_digits(Number fix_size) {
    std::string digits = number_text(round_down(fix_size));
    if (!digits.empty() && digits.front() == ' ') digits.erase(0, 1);
    return digits;
}

// The lengths of the records measured in a buffer, kept apart from the counts, so that a
// buffer with a record too long counts none of its records.
struct Lengths {
    std::uint64_t records = 0;
    std::size_t longest = 0, shortest = SIZE_MAX;
};

// Records `step` bytes apart from one carriage return to the next, the first ending at `first`:
// the word of the first mark from `first` on that is not where theirs are, or one past the
// word of `end` - 1 when every mark up to `end` is. The marks are compared a word at a time
// with those such records make, none looked at one by one. Out of line and placed at a block
// of 64 bytes, like the byte scan, so that its loop's speed does not change with other code.
[[gnu::noinline, gnu::aligned(64)]] std::size_t alike_until(const std::uint64_t* marks,
                                                            std::size_t first, std::size_t end,
                                                            std::size_t step) {
    // The marks of a word whose first record ends at its bit 0; the records that end in a
    // word are those shifted to the first one's place.
    std::uint64_t pattern = 0;
    for (std::size_t at = 0; at < 64; at += step) pattern |= std::uint64_t{1} << at;
    // From one word to the next the first record's place goes back by `back` (modulo step).
    const std::size_t back = 64 % step;
    std::size_t word = first / 64;
    const std::size_t last = (end - 1) / 64;
    std::size_t place = first % 64;  // where the word's first record ends, 64 or more: none
    std::uint64_t bits = marks[word] & (~std::uint64_t{0} << place);
    const auto expected = [&] { return place < 64 ? pattern << place : 0; };
    while (word < last) {
        if (bits != expected()) return word;
        place = place >= back ? place - back : place + step - back;
        bits = marks[++word];
    }
    return ((bits ^ expected()) & (~std::uint64_t{0} >> (63 - (end - 1) % 64))) != 0 ? last
                                                                                     : last + 1;
}

// The records from `from` whose carriage returns lie before the end of the word `to` (and
// before `end`), one by one; where the record after them begins.
std::size_t measure_each(const std::uint64_t* marks, std::size_t from, std::size_t to,
                         std::size_t end, Lengths& lengths) {
    std::size_t word = from / 64, longest = lengths.longest, shortest = lengths.shortest;
    std::uint64_t bits = marks[word] & (~std::uint64_t{0} << (from % 64)), records = 0;
    const std::size_t last = (end - 1) / 64;
    for (;;) {
        if (word == last) bits &= ~std::uint64_t{0} >> (63 - (end - 1) % 64);
        for (; bits != 0; bits &= bits - 1) {
            const std::size_t at = word * 64 + static_cast<unsigned>(__builtin_ctzll(bits));
            longest = std::max(longest, at - from);
            shortest = std::min(shortest, at - from);
            from = at + 2;
            ++records;
        }
        if (word == to) break;
        bits = marks[++word];
    }
    lengths.records += records;
    lengths.longest = longest;
    lengths.shortest = shortest;
    return from;
}

// The records of a read buffer from `begin` to `end`, every one ended by a carriage return and
// a line feed and holding neither (take_paired), the last one's carriage return at `end` - 1:
// each mark ends a record, and the next begins two bytes on. A run of records of one length,
// as most files are made of, is measured at once from the marks; records of many lengths one
// by one. False, with nothing counted, when a record is too long.
bool measure_paired(const std::uint64_t* marks, std::size_t begin, std::size_t end,
                    SizeCounts& counts) {
    Lengths lengths;
    const std::size_t last = (end - 1) / 64;
    std::size_t from = begin;
    unsigned short_runs = 0;
    while (from < end) {
        std::size_t word = from / 64;
        std::uint64_t bits = marks[word] & (~std::uint64_t{0} << (from % 64));
        while (bits == 0) bits = marks[++word];
        const std::size_t first = word * 64 + static_cast<unsigned>(__builtin_ctzll(bits));
        // The first record's length for those after it that are alike; the first at least.
        const std::size_t length = first - from, step = length + 2;
        if (length > max_record_length) return false;
        const std::size_t limit = std::min(alike_until(marks, first, end, step) * 64, end);
        const std::uint64_t alike = limit > first ? (limit - 1 - first) / step + 1 : 1;
        lengths.records += alike;
        lengths.longest = std::max(lengths.longest, length);
        lengths.shortest = std::min(lengths.shortest, length);
        from = first + (alike - 1) * step + 2;
        if (from >= end) break;
        // After a short run the records up to the end of the next word are taken one by one
        // before the next try; after a few short runs in a row, all the buffer's others.
        if (alike >= 8) {
            short_runs = 0;
            continue;
        }
        const std::size_t to = ++short_runs >= 4 ? last : std::min(last, from / 64 + 1);
        from = measure_each(marks, from, to, end, lengths);
    }
    if (lengths.longest > max_record_length) return false;
    counts.records += lengths.records;
    counts.longest = std::max(counts.longest, lengths.longest);
    counts.shortest = std::min(counts.shortest, lengths.shortest);
    return true;
}

}  // namespace

std::string size_file_name(Number fix_size) {
    return "SIZE" + size_digits(fix_size) + ".SDF";
}

// The size test reads in buffers this many times the others' size: it looks at each byte
// once, so its bytes need not stay in the processor's nearest cache.
constexpr std::size_t measuring_reads = 4;

SizeCounts count_sizes(RecordFile& input, const BatchProgress& progress) {
    // Counted exactly; shown as a Number, so a count beyond seven digits is shown rounded
    // in the exponent form like every other number of the program.
    SizeCounts counts;
    counts.shortest = SIZE_MAX;
    const auto measure = [&](std::string_view record) {
        counts.longest = std::max(counts.longest, record.size());
        counts.shortest = std::min(counts.shortest, record.size());
    };
    // A buffer is taken whole or not at all.
    const auto paired = [&](const std::uint8_t*, const std::uint64_t* marks, std::size_t begin,
                            std::size_t end) {
        return measure_paired(marks, begin, end, counts) ? end : begin;
    };
    input.read_for_measuring(g_record_buffer_sizes.read * measuring_reads);
    // A buffer of plain CR LF records is measured from its marks at once; the records of any
    // other are taken in runs from the marks as far as they are plain, the rest one by one.
    while (!input.at_end()) {
        if (input.take_paired(paired, where::batch_read)) {
            if (progress) progress();
            continue;
        }
        if (const std::size_t taken = input.take_views(SIZE_MAX, measure, where::batch_read)) {
            counts.records += taken;
            if (progress) progress();
            continue;
        }
        measure(input.read_view(where::batch_read));
        ++counts.records;
    }
    if (counts.records == 0) counts.shortest = 0;
    return counts;
}

void print_size_test(Console& console, const SizeCounts& counts) {
    console.print_text("There were");
    console.print_text(format_number(static_cast<Number>(counts.records)));
    console.print_text("records.  Maximum size:");
    console.print_text(format_number(static_cast<Number>(counts.longest)));
    console.print_text(",Minimum:");
    console.print_text(format_number(static_cast<Number>(counts.shortest)));
    console.print_line(".");
    console.print_line();
    if (counts.longest != counts.shortest) {
        console.print_line("You need to FIX the file to a certain uniform size (/F##).");
    } else {
        console.print_text("All records are the same size: ");
        console.print_text(format_number(static_cast<Number>(counts.longest)));
        console.print_line();
    }
}

void run_size_test(Console& console, RecordFiles& files, const SwitchSettings& settings) {
    RecordFile& input = open_input(files, settings.first_name, where::batch_open_input);
    const SizeCounts counts = about_file(input.name(), [&] { return count_sizes(input); });
    files.close_all(where::batch_close);
    print_size_test(console, counts);
}

namespace {

// What a worker makes of a block for the size fix: its records cut or padded.
struct FixJob {
    std::size_t size;
    char pad;
    BlockOutput out;
    std::uint64_t records = 0;
    bool too_long = false;  // the block ends at a record longer than 32,766 bytes

    FixJob(std::size_t s, char p) : size(s), pad(p) {}
    FixJob(const FixJob& other) : FixJob(other.size, other.pad) {}
    void run(const RecordBlock& block) {
        records = 0;
        too_long = !take_block_runs(
            block,
            [&](std::string_view record, std::string_view) {
                out.write_line_wide(record, size, pad, 0);
                ++records;
            },
            [&](const RecordRun& run, std::string_view) { fix_run(run); });
    }
    // Records of one length cut or padded alike: the room for all of them made at once, the
    // pad bytes laid in one move where they are few.
    void fix_run(const RecordRun& run) {
        const std::size_t kept = run.length < size ? run.length : size;
        const bool few_pads = size - kept <= wide_slack;
        char pads[wide_slack];
        std::memset(pads, static_cast<unsigned char>(pad), wide_slack);
        char* to = out.room_for_lines(run.count, size);
        const char* from = run.first;
        for (std::size_t i = 0; i < run.count; ++i, from += run.stride(), to += size + 2) {
            copy_wide(to, from, kept);
            if (few_pads)
                std::memcpy(to + kept, pads, wide_slack);
            else
                std::memset(to + kept, static_cast<unsigned char>(pad), size - kept);
            to[size] = line_rule::cr;
            to[size + 1] = line_rule::lf;
        }
        out.lines_added(run.count, size);
        records += run.count;
    }
};

}  // namespace

std::uint64_t fix_sizes(RecordFile& input, RecordFile& output, Number fix_size, Number pad_code,
                        const BatchProgress& progress) {
    const std::size_t size = size_used(fix_size);
    const char pad = static_cast<char>(static_cast<int>(pad_code));
    std::uint64_t count = 0;
    const auto merge = [&](FixJob& job) {
        const std::uint64_t reports = multiples_passed(count, job.records, batch_progress_every);
        count += job.records;
        output.write_block(job.out, where::size_write);
        for (std::uint64_t i = 0; i < reports && progress; ++i) progress();
        if (job.too_long) throw RunFailure(code::illegal_function_call, where::batch_read);
    };
    // The records that lie whole in the read buffer are taken in one run, up to the next
    // report, and copied wide from there; the others one by one.
    const auto in_buffer = [&](std::string_view record) {
        ++count;
        output.write_line_wide(record, size, pad, where::size_write);
    };
    const auto crew = BlockCrew<FixJob>::start(input, FixJob(size, pad));
    run_blocks(input, crew.get(), where::batch_read, merge, [&] {
        const std::uint64_t until =
            progress ? batch_progress_every - count % batch_progress_every : ~std::uint64_t{0};
        if (input.take_views(until, in_buffer, where::batch_read) == 0) {
            const std::string_view record = input.read_view(where::batch_read);
            ++count;
            output.write_line(record, size, pad, where::size_write);
        }
        if (progress && count % batch_progress_every == 0) progress();
    });
    return count;
}

void print_size_fix(Console& console, std::uint64_t records, Number fix_size) {
    const std::string digits = size_digits(fix_size);
    console.print_text("There were");
    console.print_text(format_number(static_cast<Number>(records)));
    console.print_text("records.  All Fixed to a length of");
    console.print_text(format_number(static_cast<Number>(size_used(fix_size))));
    console.print_line("bytes.");
    console.print_line();
    console.print_line("The new file just made is called: SIZE" + digits + ".SDF");
    console.print_line();
    console.print_line();
    console.print_line("Note:");
    console.print_line(
        "If you're going to use it with the regular features of VORN-SDF then you will   "
        "need to COPY it using a new name: SIZE" +
        digits + ".1");
}

void run_size_fix(Console& console, RecordFiles& files, const SwitchSettings& settings) {
    RecordFile& input = open_input(files, settings.first_name, where::batch_open_input);
    RecordFile& output =
        open_output(files, size_file_name(settings.fix_size), where::size_open_output);
    std::uint64_t count = 0;
    try {
        count = fix_sizes(input, output, settings.fix_size, settings.pad_code);
    } catch (RunFailure& failure) {
        if (failure.file.empty())
            failure.file = failure.location == where::batch_read ? input.name() : output.name();
        throw;
    }
    // Closing writes out the last records, so a full disk shows where the writing failed.
    close_output(files, output, where::size_write);
    files.close_all(where::size_write);
    print_size_fix(console, count, settings.fix_size);
}

}  // namespace vorn
