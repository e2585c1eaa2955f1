#pragma once
// The progress bar of a pass, fed by the engine's reports, and the completion lines after it.

#include "editor/state.h"
#include "engine/pass.h"

namespace vorn {

// The reports of a pass drawn on the screen: the frame at the first record, a cell every
// EditorState.block_every records (none once the 50 are drawn), the full bar at the end.
PassWatch progress_watch(Editor& editor);
void draw_progress_frame(Editor& editor);
void complete_progress(Editor& editor);
// The completion lines and the wait for ENTER, then the loop-back; gives NextPass.
LoopEntry show_completion(Editor& editor);

}  // namespace vorn
