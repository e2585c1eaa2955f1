#pragma once
// The command line: read once, into the settings and the choice of a batch tool.

#include <string>
#include <string_view>
#include <vector>

#include "foundation/console.h"
#include "foundation/number.h"

namespace vorn {

enum class BatchTool { None, Split, Glue, SizeTest, SizeFix };

struct SwitchSettings {
    std::string command_line;
    Number pause_seconds = 2;
    Number fg_color = 15;
    Number bg_color = 1;
    Number pad_code = 32;
    bool size_test = false;
    bool size_fix = false;
    Number fix_size = 0;
    bool split = false;
    Number split_column = 0;
    bool glue = false;
    Number lookup_capacity = 25;
    std::string first_name;
    std::string second_name;
    // The two names as the user typed them (the same but for the case of the letters a to z),
    // when read_switches was given the line as typed.
    std::string first_typed;
    std::string second_typed;
    BatchTool tool = BatchTool::None;
};

// The arguments joined with one blank each, leading blanks removed, as program text (code
// page 437): the command line as typed.
std::string typed_command_line(const std::vector<std::string>& arguments);
// The same with a-z upper-cased: the command line every search works on.
std::string prepare_command_line(const std::vector<std::string>& arguments);

// Reads the switches in their order. May print the size message on the console and end the
// program (ProgramEnd); raises RunFailure 6 at the switch's location, 5 at 500 for glue.
// `typed`, the line as typed, gives the names' typed spellings.
SwitchSettings read_switches(std::string_view command_line, bool monochrome, Console& console,
                             std::string_view typed = {});

// The colours of settings read for a console that is `monochrome`, or not: those of /W and /B,
// and for a switch not given the console's own (7 on 0 when monochrome, else 15 on 1). Only
// the editor shows them, so the program asks the terminal when the editor starts.
void editor_colors(SwitchSettings& settings, bool monochrome);

}  // namespace vorn
