#pragma once
// Split every record at a column (/H) into prefix.LEF and prefix.RIG; glue two files line by
// line (/G) into prefix.BOT.

#include "foundation/console.h"
#include "foundation/record_file.h"
#include "foundation/switches.h"

namespace vorn {

void run_split(Console& console, RecordFiles& files, const SwitchSettings& settings);
void run_glue(Console& console, RecordFiles& files, const SwitchSettings& settings);

}  // namespace vorn
