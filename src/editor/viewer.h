#pragma once
// The record viewer: header, record rows under rulers, status line, seeking by number.

#include "editor/state.h"

namespace vorn {

// Opens the output for appending, draws the header, reads and shows the first record, then
// runs the operation menu of the pass; gives the entry that follows.
LoopEntry start_viewer(Editor& editor);
// Draws EditorState.record_text from the cursor down to the status line and computes the
// estimate.
void show_record(Editor& editor);
void draw_ruler(Editor& editor);
void seek_record(Editor& editor);
void seek_and_redraw(Editor& editor);

}  // namespace vorn
