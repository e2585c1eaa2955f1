#pragma once
// The engine: every input record read once, rebuilt and appended, under a progress bar.

#include <string>
#include <string_view>

#include "editor/state.h"

namespace vorn {

// Rewrites every record, then show_completion; gives NextPass.
LoopEntry run_transformation(Editor& editor);
// The output record for R under EditorState.operation (Change counts into changed_count).
// RunFailure 5 for a stretch before byte 1 or of negative length, 6 through round_to_integer,
// both at the engine's location. `record` and `out` must be different strings.
void rebuild_record(EditorState& state, const LookupTable& lookup, std::string_view record,
                    std::string& out);
// The same rule without the count: true when a Change replaced data in the record. Failures
// carry no location (the caller gives the place).
bool build_output_record(const EditorState& state, const LookupTable& lookup,
                         std::string_view record, std::string& out);
void draw_progress_frame(Editor& editor);
// One cell when EditorState.done_count is a multiple of EditorState.block_every; once the
// 50 cells are drawn the bar stays as it is.
void advance_progress(Editor& editor);
void complete_progress(Editor& editor);
// The completion lines and the wait for ENTER, then the loop-back; gives NextPass.
LoopEntry show_completion(Editor& editor);

}  // namespace vorn
