#pragma once
// A failure is raised, never returned: it carries the failure code that the user can look up
// in a BASIC error listing and the location number of the place that raised it.

#include <stdexcept>
#include <string>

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

// Location numbers that the recovery handler and the batch reports name. Rooms that raise
// failures elsewhere define their own numbers beside their code; every number is distinct.
namespace where {
inline constexpr int unknown = 0;  // a pure operation; the caller gives the place
// command line
inline constexpr int switch_s = 380;
inline constexpr int switch_w = 390;
inline constexpr int switch_b = 400;
inline constexpr int switch_p = 410;
inline constexpr int switch_f = 420;
inline constexpr int switch_h = 440;
inline constexpr int switch_dim = 490;
inline constexpr int second_name = 500;
// batch tools
inline constexpr int batch_open_input = 550;
inline constexpr int split_open_outputs = 560;
inline constexpr int glue_open_files = 570;
inline constexpr int size_open_output = 600;
inline constexpr int batch_read = 630;
inline constexpr int split_write = 640;
inline constexpr int glue_read_write = 650;
inline constexpr int size_write = 710;
inline constexpr int batch_close = 720;
// interactive editor
inline constexpr int dialog_open_input = 1320;
inline constexpr int dialog_probe_output = 1470;
inline constexpr int lookup_open = 2000;
inline constexpr int lookup_read_left = 2020;
inline constexpr int lookup_read_right = 2070;
// the console itself
inline constexpr int console_locate = 9100;
inline constexpr int console_color = 9110;
}  // namespace where

class RunFailure : public std::runtime_error {
  public:
    RunFailure(int failure_code, int failure_location)
        : std::runtime_error("failure " + std::to_string(failure_code) + " at " +
                             std::to_string(failure_location)),
          code(failure_code),
          location(failure_location) {}
    int code;
    int location;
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

// Thrown to unwind to main when the program ends: main closes every file, restores the
// terminal and exits with this status.
struct ProgramEnd {
    int exit_status = 0;
};

}  // namespace vorn
