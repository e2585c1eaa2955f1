#include "batch/size_tools.h"

#include <algorithm>
#include <cstdint>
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

}  // namespace

std::string size_file_name(Number fix_size) {
    return "SIZE" + size_digits(fix_size) + ".SDF";
}

SizeCounts count_sizes(RecordFile& input, const BatchProgress& progress) {
    // Counted exactly; shown as a Number, so a count beyond seven digits is shown rounded
    // in the exponent form like every other number of the program.
    std::uint64_t records = 0;
    std::size_t longest = 0, shortest = 0;
    if (!input.at_end()) {
        longest = shortest = input.read_view(where::batch_read).size();
        records = 1;
    }
    // The records that the marks of a buffer show whole are measured in one run; the others
    // one by one.
    const auto measure = [&](std::string_view record) {
        longest = std::max(longest, record.size());
        shortest = std::min(shortest, record.size());
    };
    while (!input.at_end()) {
        if (const std::size_t taken = input.take_views(SIZE_MAX, measure, where::batch_read)) {
            records += taken;
            if (progress) progress();
            continue;
        }
        measure(input.read_view(where::batch_read));
        ++records;
    }
    SizeCounts counts;
    counts.records = records;
    counts.longest = longest;
    counts.shortest = shortest;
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
        const std::uint64_t reports =
            (count + job.records) / batch_progress_every - count / batch_progress_every;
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
