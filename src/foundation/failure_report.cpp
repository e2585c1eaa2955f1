/*
 * Puts a RunFailure into words and ends the program over it. The general report first hands the
 * device a one-line form, then prints the code and location on the console, waits for ENTER where
 * the device asks for it, closes the record files and leaves by throwing ProgramEnd. Control does
 * not come back to the caller, so whatever must still happen after a failure belongs before that
 * throw or in whoever catches it.
 */
#include "foundation/failure_report.h"

#include <cstdio>

#include "foundation/number.h"
#include "foundation/prompt.h"

namespace vorn {

// A code without a case of its own, such as 0, gets the default wording, so every number yields a
// text.
std::string failure_words(int failure_code) {
    switch (failure_code) {
        case code::illegal_function_call:
            return "a record longer than 32,766 bytes, or a value that cannot be used";
        case code::overflow:
            return "a number too large";
        case code::out_of_string_space:
            return "out of memory";
        case code::bad_file_number:
            return "the file is not open";
        case code::file_not_found:
            return "the file does not exist";
        case code::bad_file_mode:
            return "the file is open the other way";
        case code::file_already_open:
            return "the file is open already (an output cannot also be an input)";
        case code::device_io_error:
            return "the device failed";
        case code::file_already_exists:
            return "the file exists";
        case code::disk_full:
            return "the disk is full";
        case code::input_past_end:
            return "the file has no more records";
        case code::bad_file_name:
            return "the name cannot be used";
        case code::too_many_files:
            return "too many files are open";
        case code::device_unavailable:
            return "the device is not available";
        case code::permission_denied:
            return "another program holds the file";
        case code::disk_not_ready:
            return "the disk is not ready";
        case code::disk_media_error:
            return "the disk is damaged";
        case code::path_file_access_error:
            return "access is refused, or the name is a directory";
        case code::path_not_found:
            return "a directory of the path does not exist";
        default:
            return "the operation failed";
    }
}

// Code 53 at location 1200 with the file A.DAT reads "A.DAT: the file does not exist (code 53 at
// 1200)"; with no file the line starts at "the file".
std::string failure_line(const RunFailure& failure) {
    std::string line;
    if (!failure.file.empty()) line = failure.file + ": ";
    return line + failure_words(failure.code) + " (code " + std::to_string(failure.code) + " at " +
           std::to_string(failure.location) + ")";
}

void general_report(Console& console, RecordFiles& files, const RunFailure& failure) {
    // Told before anything is printed, so the line has been passed on even if the wait for ENTER
    // below is left by an exception.
    console.device().note_failure(failure_line(failure));
    console.print_text(
        "Error happened.  VORN-SDF is not a polished application (to say the least!), "
        "butrather than just exit, the ERR (in BASIC LANGUAGE) was");
    console.print_text(format_integer(failure.code));
    console.print_text("        (Error line:");
    console.print_text(format_integer(failure.location));
    console.print_line(".  This ERL is for the Author.)");
    console.print_line("so you can look it up in any BASIC ERROR code listing.");
    constexpr const char* wait_text = "Press [ENTER] to go to DOS when you're ready...";
    if (console.device().asks_for_enter()) {
        prompt_line(console, wait_text);
    } else {
        // As if ENTER was pressed at once: the report reads the same.
        console.print_flowing(wait_text);
        console.print_line();
    }
    // Closing comes after the report, and a RunFailure from it stops at the catch so that it
    // cannot replace the first one: if closing raises 61 after a report of 53, the program still
    // ends with 53.
    try {
        files.close_all(failure.location);
    } catch (const RunFailure& closing) {
        // The report is already shown; a file that cannot be written out is told on the
        // error output, since the program ends either way.
        std::fprintf(stderr, "vornsdf: closing files failed (code %d)\n", closing.code);
    }
    // A failure reported is no success: the status is the failure's code.
    throw ProgramEnd{failure.code};
}

}  // namespace vorn
