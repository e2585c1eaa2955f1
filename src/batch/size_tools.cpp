#include "batch/size_tools.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "batch/named_files.h"
#include "foundation/failure.h"
#include "foundation/number.h"
#include "foundation/simd.h"
#include "foundation/work_crew.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The line feeds among `size` bytes at `p`.
std::size_t line_feeds(const std::uint8_t* p, std::size_t size) {
    std::size_t count = 0, i = 0;
#if defined(__SSE2__)
    if (simd_level() != SimdLevel::portable) {
        const __m128i lf = _mm_set1_epi8(static_cast<char>(line_rule::lf));
        const auto hits = [&](std::size_t at) {
            return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)), lf);
        };
        while (i + 64 <= size) {
            // Counted in bytes, four blocks side by side, summed before any can pass 255.
            __m128i a = _mm_setzero_si128(), b = a, c = a, d = a;
            const std::size_t stop = std::min(size, i + 255 * 64);
            for (; i + 64 <= stop; i += 64) {
                a = _mm_sub_epi8(a, hits(i));
                b = _mm_sub_epi8(b, hits(i + 16));
                c = _mm_sub_epi8(c, hits(i + 32));
                d = _mm_sub_epi8(d, hits(i + 48));
            }
            const __m128i zero = _mm_setzero_si128();
            const __m128i sums =
                _mm_add_epi64(_mm_add_epi64(_mm_sad_epu8(a, zero), _mm_sad_epu8(b, zero)),
                              _mm_add_epi64(_mm_sad_epu8(c, zero), _mm_sad_epu8(d, zero)));
            count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                     static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
        }
    }
#endif
    for (; i < size; ++i) count += p[i] == line_rule::lf;
    return count;
}

// The records of a read buffer from `begin` to `end` (the last of them ends at `end` - 1),
// measured from the buffer's marks: the places of the carriage returns give the lengths.
// Taken this way are the buffers whose every record ends in a carriage return and a line feed,
// as nearly every file has them: false, with nothing counted, for one where any byte marked
// is a 0 or a 26, a carriage return has no line feed after it (but the last, whose line feed
// comes with the next bytes read), a line feed comes right before a carriage return in its
// record (which does not end it then), or a record is too long. Short records (`dense`) are
// taken a word of marks at a time, and that last line feed is looked for by counting the
// buffer's line feeds (as many as the records before the last when each is one of theirs);
// longer ones a mark at a time, each looked at for it.
// Kept out of line: its loop needs every register, and inlined into the count it would keep
// the count of records in memory.
template <bool dense>
[[gnu::noinline]] bool measure_marked(const std::uint8_t* bytes, const std::uint64_t* marks,
                                      std::size_t begin, std::size_t end, SizeCounts& counts) {
    std::size_t from = begin, longest = 0, shortest = SIZE_MAX;
    std::uint64_t records = 0;
    unsigned odd = 0;
    // The last record is measured on its own, its carriage return left out of the marks.
    const std::size_t last_end = end - 1, last = last_end / 64;
    std::size_t word = begin / 64;
    std::uint64_t bits = marks[word] & (~std::uint64_t{0} << (begin % 64));
    for (;;) {
        if constexpr (dense) {
            // Several records to a word: the word's marks in a run.
            if (word == last) bits &= ~(std::uint64_t{1} << (last_end % 64));
            const std::size_t base = word * 64;
            for (; bits != 0; bits &= bits - 1) {
                const std::size_t at = base + static_cast<unsigned>(__builtin_ctzll(bits));
                std::uint16_t pair;
                std::memcpy(&pair, bytes + at, 2);
                odd |= pair ^ (line_rule::cr | line_rule::lf << 8);
                longest = std::max(longest, at - from);
                shortest = std::min(shortest, at - from);
                from = at + 2;
                ++records;
            }
            // Given up at the word of the first odd record, so that a buffer of many of them
            // is looked at no further than each.
            if (odd != 0) return false;
            if (word == last) break;
            bits = marks[++word];
        } else {
            // The next mark, a record at a time.
            while (bits == 0) bits = marks[++word];
            const std::size_t at = word * 64 + static_cast<unsigned>(__builtin_ctzll(bits));
            if (at == last_end) break;
            bits &= bits - 1;
            std::uint16_t pair;
            std::memcpy(&pair, bytes + at, 2);
            odd |= pair ^ (line_rule::cr | line_rule::lf << 8);
            // An empty record looks at its own carriage return.
            odd |= bytes[at - (at != from)] == line_rule::lf;
            if (odd != 0) return false;
            longest = std::max(longest, at - from);
            shortest = std::min(shortest, at - from);
            from = at + 2;
            ++records;
        }
    }
    longest = std::max(longest, last_end - from);
    shortest = std::min(shortest, last_end - from);
    if (longest > max_record_length) return false;
    if (dense ? line_feeds(bytes + begin, end - begin) != records
              : last_end != from && bytes[last_end - 1] == line_rule::lf)
        return false;
    counts.records += records + 1;
    counts.longest = std::max(counts.longest, longest);
    counts.shortest = std::min(counts.shortest, shortest);
    return true;
}

}  // namespace

std::string size_file_name(Number fix_size) {
    return "SIZE" + size_digits(fix_size) + ".SDF";
}

SizeCounts count_sizes(RecordFile& input, const BatchProgress& progress) {
    // Counted exactly; shown as a Number, so a count beyond seven digits is shown rounded
    // in the exponent form like every other number of the program.
    SizeCounts counts;
    counts.shortest = SIZE_MAX;
    const auto measure = [&](std::string_view record) {
        counts.longest = std::max(counts.longest, record.size());
        counts.shortest = std::min(counts.shortest, record.size());
    };
    // Short records are checked for a line feed before their carriage return by a count over
    // the whole buffer, longer ones one by one; a buffer is taken as the last one was.
    bool dense = false;
    // A buffer is taken whole or not at all.
    const auto marked = [&](const std::uint8_t* bytes, const std::uint64_t* marks,
                            std::size_t begin, std::size_t end) {
        const std::uint64_t before = counts.records;
        if (bytes[end - 1] != line_rule::cr ||
            !(dense ? measure_marked<true>(bytes, marks, begin, end, counts)
                    : measure_marked<false>(bytes, marks, begin, end, counts)))
            return begin;
        dense = (counts.records - before) * 16 > end - begin;
        return end;
    };
    // A buffer of plain records is measured from its marks at once; the records of any other
    // are taken in runs from the marks as far as they are plain, the rest one by one.
    while (!input.at_end()) {
        if (input.take_marked(marked, where::batch_read)) {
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
        too_long = !take_block_records(block, [&](std::string_view record, std::string_view) {
            out.write_line_wide(record, size, pad, 0);
            ++records;
        });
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
