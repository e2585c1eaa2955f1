#pragma once
// What the interface for scripts says: the help, the version, and one line on standard error
// for every refusal and failure, in words a script's author can act on.

#include <string>
#include <string_view>

#include "foundation/failure.h"
#include "foundation/failure_report.h"  // failure_words: one table for both front ends

namespace vorn::cli {

// Exit statuses (status:: in failure.h): a refusal ends with status::refused, a command line
// that cannot be taken with status::usage, a failure of a file or a record with its failure
// code (53, 61, ...), the end by a signal as that signal.

// An answer or a file the run refuses before it writes anything; ends with status::refused.
struct Refusal {
    std::string message;
};

// A failure of the program's file and text operations, with the file it concerns.
struct FileFailure {
    RunFailure failure;
    std::string name;
};

// Runs f; a RunFailure from it becomes a FileFailure naming `name`.
template <class F>
decltype(auto) on_file(std::string_view name, F&& f) {
    try {
        return f();
    } catch (const RunFailure& failure) {
        throw FileFailure{failure, std::string(name)};
    }
}

std::string help_text();
std::string version_text();
// "vornsdf: NAME: words (code C at L)".
std::string failure_line(const FileFailure& failure);
// A name as it may be shown on a terminal: control bytes as \ooo, the rest as given.
std::string shown_name(std::string_view name);
// Writes "vornsdf: " and the message and a line end on standard error.
void tell(std::string_view message);

}  // namespace vorn::cli
