#pragma once
// The operations of the interface for scripts: the answers checked against the first record
// as the earlier operations leave it, then every record through all of them in one pass.

#include "cli/options.h"
#include "cli/outputs.h"

namespace vorn::cli {

void run_operations(const CliRequest& request, RunFiles& files);

}  // namespace vorn::cli
