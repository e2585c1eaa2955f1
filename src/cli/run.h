#pragma once
// The interface for scripts: a command line whose first word begins with "--" (or is -h or
// -V) runs here, on the same engine and batch tools as the editor, and ends with a status.

#include <string>
#include <vector>

#include "foundation/record_file.h"

namespace vorn::cli {

// Runs the command line; every refusal and failure is told on standard error and turned
// into the exit status. A stop request (a signal) unwinds as ProgramEnd.
int run_cli(const std::vector<std::string>& arguments, RecordFiles& files);

}  // namespace vorn::cli
