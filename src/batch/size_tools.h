#pragma once
// The record-size test (/T) and the size fix (/F with /P).

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/console.h"
#include "foundation/record_file.h"
#include "foundation/switches.h"

namespace vorn {

// "SIZE", the digits of the whole part of the size, ".SDF".
std::string size_file_name(Number fix_size);
void run_size_test(Console& console, RecordFiles& files, const SwitchSettings& settings);
void run_size_fix(Console& console, RecordFiles& files, const SwitchSettings& settings);

// The tools on files already open, for every front end; each prints the summary on the
// console after `files.close_all`.
struct SizeCounts {
    std::uint64_t records = 0;
    std::size_t longest = 0, shortest = 0;
};
SizeCounts count_sizes(RecordFile& input);
void print_size_test(Console& console, const SizeCounts& counts);
// Every record cut or padded to the size; the records written.
std::uint64_t fix_sizes(RecordFile& input, RecordFile& output, Number fix_size, Number pad_code);
void print_size_fix(Console& console, std::uint64_t records, Number fix_size);

}  // namespace vorn
