#pragma once
// Split every record at a column (/H) into prefix.LEF and prefix.RIG; glue two files line by
// line (/G) into prefix.BOT.

#include <cstdint>
#include <string>

#include "batch/size_tools.h"
#include "foundation/console.h"
#include "foundation/record_file.h"
#include "foundation/switches.h"

namespace vorn {

void run_split(Console& console, RecordFiles& files, const SwitchSettings& settings);
void run_glue(Console& console, RecordFiles& files, const SwitchSettings& settings);

// The tools on files already open, for every front end; the summaries name the files as
// given.
// Every record cut after `column`; the length of the last record read.
std::size_t split_records(RecordFile& input, RecordFile& left, RecordFile& right,
                          std::size_t column, const BatchProgress& progress = {});
void print_split(Console& console, const std::string& left_name, const std::string& right_name,
                 std::size_t column, std::size_t last_length);
// Every record of `first` followed by the record of the same number of `second`.
void glue_records(RecordFile& first, RecordFile& second, RecordFile& glued,
                  const BatchProgress& progress = {});
void print_glue(Console& console, const std::string& glued_name, const std::string& first_name,
                const std::string& second_name);

}  // namespace vorn
