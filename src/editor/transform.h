#pragma once
// The engine: every input record read once, rebuilt and appended, under a progress bar.

#include <string>
#include <string_view>

#include "editor/state.h"

namespace vorn {

// Rewrites every record, then show_completion; gives NextPass.
LoopEntry run_transformation(Editor& editor);
// The output record for R under EditorState.operation (Change counts into changed_count).
// RunFailure 5 for a stretch before byte 1 or of negative length, 6 through round_to_integer.
void rebuild_record(EditorState& state, const LookupTable& lookup, std::string_view record,
                    std::string& out);
void draw_progress_frame(Editor& editor);
void advance_progress(Editor& editor);
void complete_progress(Editor& editor);
// The completion lines and the wait for ENTER, then the loop-back; gives NextPass.
LoopEntry show_completion(Editor& editor);

}  // namespace vorn
