#include "foundation/switches.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "foundation/cp437.h"
#include "foundation/failure.h"

namespace vorn {

namespace {

// What follows the first occurrence of a switch text, or nothing when the switch is absent.
std::optional<std::string_view> find_switch(std::string_view line, std::string_view name) {
    const std::size_t at = line.find(name);
    if (at == std::string_view::npos) return std::nullopt;
    return line.substr(at + name.size());
}

// The number after a switch; a number beyond the Number range fails at the switch's place.
Number switch_number(std::string_view rest, int location) {
    return at_location(location, [&] { return number_value(rest); });
}

[[noreturn]] void refuse_size(Console& console, Number size) {
    console.print_text("The record SIZE of");
    console.print_text(format_number(size));
    console.print_line("CANNOT be used.");
    throw ProgramEnd{status::refused};
}

// Where the glue tool's second name stands (its start and end): from the first blank up to
// the first blank at or after the third character following it, without its leading blanks.
std::pair<std::size_t, std::size_t> second_name_place(std::string_view line,
                                                      std::size_t first_blank) {
    const std::size_t end = line.find(' ', first_blank + 3);
    if (end == std::string_view::npos) {
        throw RunFailure(code::illegal_function_call, where::second_name);
    }
    const std::size_t start = std::min(line.find_first_not_of(' ', first_blank), end);
    return {start, end};
}

}  // namespace

void editor_colors(SwitchSettings& s, bool monochrome) {
    if (!find_switch(s.command_line, "/W")) s.fg_color = monochrome ? 7 : 15;
    if (!find_switch(s.command_line, "/B")) s.bg_color = monochrome ? 0 : 1;
}

std::string typed_command_line(const std::vector<std::string>& arguments) {
    std::string joined;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) joined += ' ';
        joined += arguments[i];
    }
    std::string line = utf8_to_cp437(joined);
    line.erase(0, std::min(line.find_first_not_of(' '), line.size()));
    return line;
}

std::string prepare_command_line(const std::vector<std::string>& arguments) {
    std::string line = typed_command_line(arguments);
    for (char& c : line) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return line;
}

SwitchSettings read_switches(std::string_view line, bool monochrome, Console& console,
                             std::string_view typed) {
    // The typed line differs from the prepared one only in the case of letters, so a name
    // stands at the same place in both.
    if (typed.size() != line.size()) typed = line;
    SwitchSettings s;
    s.command_line = std::string(line);
    s.lookup_capacity = 25;
    editor_colors(s, monochrome);
    if (line.find_first_not_of(' ') == std::string_view::npos) return s;

    s.pad_code = 32;
    if (const auto rest = find_switch(line, "/S")) {
        s.pause_seconds = switch_number(*rest, where::switch_s);
        if (s.pause_seconds < 0 || s.pause_seconds > 10) s.pause_seconds = 2;
    }
    if (const auto rest = find_switch(line, "/W")) {
        s.fg_color = switch_number(*rest, where::switch_w);
    }
    if (const auto rest = find_switch(line, "/B")) {
        s.bg_color = switch_number(*rest, where::switch_b);
    }
    if (const auto rest = find_switch(line, "/P")) {
        s.pad_code = round_down(switch_number(*rest, where::switch_p));
        if (s.pad_code < 0 || s.pad_code > 255) s.pad_code = 32;
    }
    s.size_test = find_switch(line, "/T").has_value();
    if (const auto rest = find_switch(line, "/F")) {
        s.size_fix = true;
        s.fix_size = switch_number(*rest, where::switch_f);
        // Refused while the switches are read, whichever tool would have won.
        if (s.fix_size < 1 || s.fix_size > 9999) refuse_size(console, s.fix_size);
    }
    if (s.size_test) s.size_fix = false;
    if (const auto rest = find_switch(line, "/H")) {
        s.split = true;
        s.split_column = round_down(switch_number(*rest, where::switch_h));
        if (s.split_column > 512) s.split_column = 512;
        if (s.split_column < 1) s.split_column = 1;
    }
    s.glue = find_switch(line, "/G").has_value();

    // A batch tool needs a file name before its switches; without a blank there is none.
    const std::size_t first_blank = line.find(' ');
    const bool batch = s.size_test || s.size_fix || s.split || s.glue;
    if (batch && first_blank == std::string_view::npos) {
        s.size_test = s.size_fix = s.split = s.glue = false;
    }

    if (const auto rest = find_switch(line, "/DIM")) {
        s.lookup_capacity = round_down(switch_number(*rest, where::switch_dim));
        if (s.lookup_capacity < 0 || s.lookup_capacity > 1000) s.lookup_capacity = 25;
    }

    if (s.size_test || s.size_fix || s.split || s.glue) {
        s.first_name = std::string(line.substr(0, first_blank));
        s.first_typed = std::string(typed.substr(0, first_blank));
    }
    if (s.glue) {
        const auto [start, end] = second_name_place(line, first_blank);
        s.second_name = std::string(line.substr(start, end - start));
        s.second_typed = std::string(typed.substr(start, end - start));
    }

    if (s.split) {
        s.tool = BatchTool::Split;
    } else if (s.glue) {
        s.tool = BatchTool::Glue;
    } else if (s.size_test) {
        s.tool = BatchTool::SizeTest;
    } else if (s.size_fix) {
        s.tool = BatchTool::SizeFix;
    }
    return s;
}

}  // namespace vorn
