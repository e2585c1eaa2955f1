#pragma once
// The Filter: records with the data to prefix.MET, the rest to prefix.FAL, then the report.

#include <cstdint>
#include <string_view>

#include "editor/state.h"

namespace vorn {

// Ends the program, or gives Restart through reject_choice.
LoopEntry run_filter(Editor& editor);

// What the split leaves for the report: this run's counts, and whether each file held
// records of an earlier Filter before this run appended to it.
struct FilterSplit {
    std::uint64_t met_records = 0, fal_records = 0;
    bool met_held = false, fal_held = false;
};
// The legend, one symbol per record, "Finished"; every file closed at the end.
FilterSplit split_records(Editor& editor);
// The report on a cleared screen; a file that got no record (and held none) is deleted.
[[noreturn]] void report_split(Editor& editor, const FilterSplit& split);

}  // namespace vorn
