#include "batch/split_glue.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "batch/named_files.h"
#include "foundation/failure.h"
#include "foundation/file_names.h"
#include "foundation/number.h"
#include "foundation/work_crew.h"

namespace vorn {

namespace {

// What a worker makes of a block for the split: the halves of its records, in two blocks.
struct SplitJob {
    std::size_t column;
    BlockOutput left, right;
    std::uint64_t records = 0;
    std::size_t last_length = 0;
    bool too_long = false;  // the block ends at a record longer than 32,766 bytes

    explicit SplitJob(std::size_t c) : column(c) {}
    SplitJob(const SplitJob& other) : column(other.column) {}
    void run(const RecordBlock& block) {
        records = 0;
        too_long = !take_block_records(block, [&](std::string_view bytes, std::string_view) {
            left.write_line(bytes.substr(0, column), 0);
            right.write_line(bytes.size() > column ? bytes.substr(column) : std::string_view(), 0);
            last_length = bytes.size();
            ++records;
        });
    }
};

}  // namespace

std::size_t split_records(RecordFile& input, RecordFile& left, RecordFile& right,
                          std::size_t column, const BatchProgress& progress) {
    std::size_t last_length = 0;
    std::uint64_t count = 0;
    const auto merge = [&](SplitJob& job) {
        const std::uint64_t reports =
            (count + job.records) / batch_progress_every - count / batch_progress_every;
        count += job.records;
        last_length = job.last_length;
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

void glue_records(RecordFile& first, RecordFile& second, RecordFile& glued,
                  const BatchProgress& progress) {
    // The records of the second file are taken ahead from its read buffer, a run at a time:
    // they stay where they are until that file is read again, which waits until every one of
    // them is glued. Taking them is all the reading there is for most lines; a record that
    // needs more is read, in its turn, after the first file's record, as the line needs them.
    constexpr std::size_t ahead_most = 256;
    std::string_view ahead[ahead_most];
    std::size_t next = 0, taken = 0;  // the records of `ahead` glued, taken
    std::uint64_t count = 0;
    // Both records lie in read buffers, with room to be copied wide.
    const auto glue_wide = [&](std::string_view left, std::string_view right) {
        glued.write_line_wide(
            left.size() + right.size(),
            [&](char* out) {
                copy_wide(out, left.data(), left.size());
                copy_wide(out + left.size(), right.data(), right.size());
            },
            where::glue_read_write);
    };
    const auto glue = [&](std::string_view left, std::string_view right) {
        about_file(glued.name(), [&] {
            glued.write_line_built(
                left.size() + right.size(),
                [&](char* out) {
                    copy_bytes(out, left.data(), left.size());
                    copy_bytes(out + left.size(), right.data(), right.size());
                },
                where::glue_read_write);
        });
    };
    const auto read_left = [&] {
        return about_file(first.name(), [&] { return first.read_view(where::batch_read); });
    };
    while (!first.at_end()) {
        if (next == taken) {
            next = taken = 0;
            second.take_views(
                ahead_most, [&](std::string_view right) { ahead[taken++] = right; },
                where::glue_read_write);
        }
        const std::uint64_t until =
            progress ? batch_progress_every - count % batch_progress_every : ~std::uint64_t{0};
        if (next < taken) {
            const std::size_t limit = std::min<std::uint64_t>(taken - next, until);
            std::size_t from_first = 0;
            about_file(glued.name(), [&] {
                from_first = first.take_views(
                    limit, [&](std::string_view left) { glue_wide(left, ahead[next++]); },
                    where::batch_read);
            });
            if (from_first == 0) {
                glue(read_left(), ahead[next++]);
                from_first = 1;
            }
            count += from_first;
        } else {
            // The second file's next record needs more than its buffer shows, or is not there.
            std::string_view left;
            if (first.take_views(
                    1, [&](std::string_view record) { left = record; }, where::batch_read) == 0)
                left = read_left();
            glue(left, about_file(second.name(),
                                  [&] { return second.read_view(where::glue_read_write); }));
            ++count;
        }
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
