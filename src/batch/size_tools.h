#pragma once
// The record-size test (/T) and the size fix (/F with /P).

#include "foundation/console.h"
#include "foundation/record_file.h"
#include "foundation/switches.h"

namespace vorn {

// "SIZE", the digits of the whole part of the size, ".SDF".
std::string size_file_name(Number fix_size);
void run_size_test(Console& console, RecordFiles& files, const SwitchSettings& settings);
void run_size_fix(Console& console, RecordFiles& files, const SwitchSettings& settings);

}  // namespace vorn
