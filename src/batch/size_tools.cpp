#include "batch/size_tools.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "foundation/failure.h"
#include "foundation/number.h"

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

void run_size_test(Console& console, RecordFiles& files, const SwitchSettings& settings) {
    RecordFile& input = files.open_read(settings.first_name, where::batch_open_input);
    // Counted exactly; shown as a Number, so a count beyond seven digits is shown rounded
    // in the exponent form like every other number of the program.
    std::uint64_t count = 0;
    std::size_t longest = 0, shortest = 0;
    while (!input.at_end()) {
        const std::size_t length = input.read_view(where::batch_read).size();
        if (count == 0) {
            longest = shortest = length;
        } else {
            longest = std::max(longest, length);
            shortest = std::min(shortest, length);
        }
        ++count;
    }
    files.close_all(where::batch_close);

    console.print_text("There were");
    console.print_text(format_number(static_cast<Number>(count)));
    console.print_text("records.  Maximum size:");
    console.print_text(format_number(static_cast<Number>(longest)));
    console.print_text(",Minimum:");
    console.print_text(format_number(static_cast<Number>(shortest)));
    console.print_line(".");
    console.print_line();
    if (longest != shortest) {
        console.print_line("You need to FIX the file to a certain uniform size (/F##).");
    } else {
        console.print_text("All records are the same size: ");
        console.print_text(format_number(static_cast<Number>(longest)));
        console.print_line();
    }
}

void run_size_fix(Console& console, RecordFiles& files, const SwitchSettings& settings) {
    RecordFile& input = files.open_read(settings.first_name, where::batch_open_input);
    const std::string output_name = size_file_name(settings.fix_size);
    RecordFile& output = files.open_append(output_name, where::size_open_output);
    const std::size_t size = size_used(settings.fix_size);
    const char pad = static_cast<char>(static_cast<int>(settings.pad_code));

    std::uint64_t count = 0;
    while (!input.at_end()) {
        const std::string_view record = input.read_view(where::batch_read);
        ++count;
        output.write_line(record, size, pad, where::size_write);
    }
    // Closing writes out the last records, so a full disk shows where the writing failed.
    files.close_all(where::size_write);

    const std::string digits = size_digits(settings.fix_size);
    console.print_text("There were");
    console.print_text(format_number(static_cast<Number>(count)));
    console.print_text("records.  All Fixed to a length of");
    console.print_text(format_number(static_cast<Number>(size)));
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

}  // namespace vorn
