#pragma once
// The Filter: records with the data to prefix.MET, the rest to prefix.FAL, then the report.

#include "editor/state.h"

namespace vorn {

// Ends the program, or gives Restart through reject_choice.
LoopEntry run_filter(Editor& editor);

}  // namespace vorn
