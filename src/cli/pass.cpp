#include "cli/pass.h"

#include "cli/messages.h"

namespace vorn::cli {

void run_operations(const CliRequest&, RunFiles&) {
    throw UsageError{"the operations are not built yet"};
}

}  // namespace vorn::cli
