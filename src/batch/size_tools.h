#pragma once
// The record-size test (/T) and the size fix (/F with /P).

#include <cstdint>
#include <functional>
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
// console after `files.close_all`. A front end that shows progress hears `progress` every
// few hundred records (the batch command line passes none).
using BatchProgress = std::function<void()>;
inline constexpr std::uint64_t batch_progress_every = 1024;  // records
struct SizeCounts {
    std::uint64_t records = 0;
    std::size_t longest = 0, shortest = 0;
};
SizeCounts count_sizes(RecordFile& input, const BatchProgress& progress = {});
void print_size_test(Console& console, const SizeCounts& counts);
// Every record cut or padded to the size; the records written.
std::uint64_t fix_sizes(RecordFile& input, RecordFile& output, Number fix_size, Number pad_code,
                        const BatchProgress& progress = {});
void print_size_fix(Console& console, std::uint64_t records, Number fix_size);

}  // namespace vorn
