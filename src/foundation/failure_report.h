#pragma once
// The general failure report: the failure code and the location number, a wait for ENTER,
// then the end of the program with the failure's code as its status. Shared by the batch
// tools and the editor's recovery handler.

#include <string>

#include "foundation/console.h"
#include "foundation/failure.h"
#include "foundation/record_file.h"

namespace vorn {

// What a failure code means, in plain words.
std::string failure_words(int failure_code);
// "NAME: what went wrong (code C at L)", without the name when the failure names no file.
std::string failure_line(const RunFailure& failure);

[[noreturn]] void general_report(Console& console, RecordFiles& files, const RunFailure& failure);

}  // namespace vorn
