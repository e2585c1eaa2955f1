#pragma once
// What the interface for scripts says: the help, the version, and one line on standard error
// for every refusal and failure, in words a script's author can act on.

#include <string>
#include <string_view>

#include "foundation/failure.h"

namespace vorn::cli {

// Exit statuses (status:: in failure.h): a refusal ends with status::refused, a command line
// that cannot be taken with status::usage, a failure of a file or a record with its failure
// code (53, 61, ...), the end by a signal as that signal.

// An answer or a file the run refuses before it writes anything; ends with status::refused.
struct Refusal {
    std::string message;
};

// Runs f, a pass from `input` to `output`: a failure that names no file yet is given the
// input's name when it was raised at `read_location`, else the output's. The names are the
// caller's own strings: a file's name goes with the file when it is closed.
template <class F>
decltype(auto) naming_files(int read_location, const std::string& input, const std::string& output,
                            F&& f) {
    try {
        return f();
    } catch (RunFailure& failure) {
        if (failure.file.empty()) failure.file = failure.location == read_location ? input : output;
        throw;
    }
}

std::string help_text();
std::string version_text();
// "NAME: what went wrong (code C at L)", the name as shown_name shows it.
std::string failure_message(const RunFailure& failure);
// A name as it may be shown on a terminal: control bytes as \ooo, the rest as given.
std::string shown_name(std::string_view name);
// Writes "vornsdf: " and the message and a line end on standard error.
void tell(std::string_view message);

}  // namespace vorn::cli
