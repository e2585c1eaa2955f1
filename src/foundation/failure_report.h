#pragma once
// The general failure report: the failure code and the location number, a wait for ENTER,
// then the end of the program. Shared by the batch tools and the editor's recovery handler.

#include "foundation/console.h"
#include "foundation/failure.h"
#include "foundation/record_file.h"

namespace vorn {

[[noreturn]] void general_report(Console& console, RecordFiles& files, const RunFailure& failure);

}  // namespace vorn
