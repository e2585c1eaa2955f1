#include "foundation/failure_report.h"

#include <cstdio>

#include "foundation/number.h"
#include "foundation/prompt.h"

namespace vorn {

void general_report(Console& console, RecordFiles& files, const RunFailure& failure) {
    console.print_text(
        "Error happened.  VORN-SDF is not a polished application (to say the least!), "
        "butrather than just exit, the ERR (in BASIC LANGUAGE) was");
    console.print_text(format_integer(failure.code));
    console.print_text("        (Error line:");
    console.print_text(format_integer(failure.location));
    console.print_line(".  This ERL is for the Author.)");
    console.print_line("so you can look it up in any BASIC ERROR code listing.");
    prompt_line(console, "Press [ENTER] to go to DOS when you're ready...");
    try {
        files.close_all(failure.location);
    } catch (const RunFailure& closing) {
        // The report is already shown; a file that cannot be written out is told on the
        // error output, since the program ends either way.
        std::fprintf(stderr, "vornsdf: closing files failed (code %d)\n", closing.code);
    }
    throw ProgramEnd{0};
}

}  // namespace vorn
