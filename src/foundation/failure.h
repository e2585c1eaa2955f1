#pragma once
// A failure is raised, never returned: it carries the failure code that the user can look up
// in a BASIC error listing and the location number of the place that raised it.

#include <stdexcept>
#include <string>
#include <string_view>

#include "foundation/locations.h"

namespace vorn {

// Failure codes (the numbers the general report shows).
namespace code {
inline constexpr int illegal_function_call = 5;
inline constexpr int overflow = 6;
inline constexpr int out_of_string_space = 14;
inline constexpr int bad_file_number = 52;
inline constexpr int file_not_found = 53;
inline constexpr int bad_file_mode = 54;
inline constexpr int file_already_open = 55;
inline constexpr int device_io_error = 57;
inline constexpr int file_already_exists = 58;
inline constexpr int disk_full = 61;
inline constexpr int input_past_end = 62;
inline constexpr int bad_file_name = 64;
inline constexpr int too_many_files = 67;
inline constexpr int device_unavailable = 68;
inline constexpr int permission_denied = 70;
inline constexpr int disk_not_ready = 71;
inline constexpr int disk_media_error = 72;
inline constexpr int path_file_access_error = 75;
inline constexpr int path_not_found = 76;
}  // namespace code

class RunFailure : public std::runtime_error {
  public:
    RunFailure(int failure_code, int failure_location)
        : std::runtime_error("failure " + std::to_string(failure_code) + " at " +
                             std::to_string(failure_location)),
          code(failure_code),
          location(failure_location) {}
    int code;
    int location;
    std::string file;  // the file it concerns, as the program names it; empty when none is known
};

// Runs f; a failure raised without a place of its own (a pure operation) gets `location`.
template <class F>
decltype(auto) at_location(int location, F&& f) {
    try {
        return f();
    } catch (RunFailure& failure) {
        if (failure.location == where::unknown) failure.location = location;
        throw;
    }
}

// Runs f; a failure raised without a file of its own gets `name`.
template <class F>
decltype(auto) about_file(std::string_view name, F&& f) {
    try {
        return f();
    } catch (RunFailure& failure) {
        if (failure.file.empty()) failure.file = name;
        throw;
    }
}

// The exit statuses of the program. A failure that ends in the general report exits with its
// failure code (5, 53, 61, ...); a signal ends the program by that same signal.
namespace status {
inline constexpr int done = 0;     // what was asked is done, or the user ended the program
inline constexpr int refused = 1;  // the program declined: the size message, an output that
                                   // exists, the end of the numbering, an answer it refuses
inline constexpr int usage = 2;    // a command line the interface for scripts cannot take
}  // namespace status

// Thrown to unwind to main when the program ends: main closes every file, restores the
// terminal and exits with this status. A signal's end names the signal: main raises it again
// once the terminal is restored, so that the shell sees the program die of it.
struct ProgramEnd {
    int exit_status = status::done;
    int signal = 0;
};

}  // namespace vorn
