// Any command line: the switches are read without a crash, every setting stays within its
// limits, and the only ways out are the settings, the size message and the defined failures.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "foundation/console.h"
#include "foundation/failure.h"
#include "foundation/switches.h"
#include "support/screen_text.h"
#include "support/scripted_device.h"

using namespace vorn;

namespace {

using vorn::fuzzing::check;

// Both ends count as inside. A NaN compares false with either limit, so it is reported as outside.
bool within(Number value, Number low, Number high) {
    return value >= low && value <= high;
}

// Reads one command line on a device and console of its own, so the message looked for on the
// screen can only come from this run. Settings, a RunFailure and a ProgramEnd each have their own
// checks; an exception of another type is not caught here and ends the run.
void read(std::string_view line, bool monochrome) {
    ScriptedDevice device;
    Console console(device);
    try {
        const SwitchSettings s = read_switches(line, monochrome, console);
        check(s.command_line == line, "the command line is kept");
        check(within(s.pause_seconds, 0, 10), "pause 0 to 10");
        // The range is tested first, so the cast only sees values an int can hold; 65.5 would be
        // cut to 65 and fail the comparison.
        check(within(s.pad_code, 0, 255) && s.pad_code == static_cast<int>(s.pad_code),
              "pad code a whole number 0 to 255");
        check(within(s.lookup_capacity, 0, 1000), "capacity 0 to 1000");
        check(!s.size_test || !s.size_fix, "the size test turns the fix off");
        // The size test leaves size_fix off, so the text "/F" is looked for as well; otherwise its
        // size would go unchecked.
        if (s.size_fix || line.find("/F") != std::string_view::npos) {
            check(within(s.fix_size, 1, 9999), "a size that passed is 1 to 9999");
        }
        if (s.split) check(within(s.split_column, 1, 512), "split column 1 to 512");
        const bool batch = s.size_test || s.size_fix || s.split || s.glue;
        check(!batch || line.find(' ') != std::string_view::npos, "a batch tool needs a blank");
        // A line that starts with a blank may give a batch tool an empty name. line[0] is read
        // only when batch is true, and the check before has then found a blank, so the line is not
        // empty.
        check(batch == !s.first_name.empty() || (batch && line[0] == ' '),
              "a first name exactly for a batch tool");
        check(s.glue || s.second_name.empty(), "a second name only for glue");
        // The order of the branches is the precedence expected: with split and glue both set, the
        // tool must be Split.
        BatchTool expected = BatchTool::None;
        if (s.split) {
            expected = BatchTool::Split;
        } else if (s.glue) {
            expected = BatchTool::Glue;
        } else if (s.size_test) {
            expected = BatchTool::SizeTest;
        } else if (s.size_fix) {
            expected = BatchTool::SizeFix;
        }
        check(s.tool == expected, "the tool follows the switches");
        if (line.find("/W") == std::string_view::npos) {
            check(s.fg_color == (monochrome ? 7 : 15), "default foreground");
        }
    } catch (const RunFailure& failure) {
        const bool glue =
            failure.code == code::illegal_function_call && failure.location == where::second_name;
        const bool overflow =
            failure.code == code::overflow &&
            (failure.location == where::switch_s || failure.location == where::switch_w ||
             failure.location == where::switch_b || failure.location == where::switch_p ||
             failure.location == where::switch_f || failure.location == where::switch_h ||
             failure.location == where::switch_dim);
        check(glue || overflow, "a defined failure");
    } catch (const ProgramEnd& end) {
        check(end.exit_status == status::refused, "the size message ends as refused");
        check(line.find("/F") != std::string_view::npos, "the size message needs /F");
        check(row_text(console.screen(), 1).starts_with("The record SIZE of"), "the size message");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    // The first byte picks the screen and is still part of the line: 'A' (65) reads as monochrome,
    // 'B' (66) not.
    read(raw, size > 0 && data[0] & 1);

    // The same bytes as arguments (split at byte 0), prepared as main prepares them.
    std::vector<std::string> arguments(1);
    // Each byte 0 opens a new argument, so "a", 0, 0, "b" gives three, the middle one empty; an
    // empty input gives one empty argument.
    for (const char c : raw) {
        if (c == '\0') {
            arguments.emplace_back();
        } else {
            arguments.back() += c;
        }
    }
    const std::string line = prepare_command_line(arguments);
    check(line.empty() || line[0] != ' ', "no leading blank");
    for (const char c : line) check(!(c >= 'a' && c <= 'z'), "no small letters");
    read(line, false);
    return 0;
}
