#pragma once
// The quoted input field of the menu and the text answers, with its navigation keys.

#include "editor/state.h"

namespace vorn {

// The answer goes to EditorState.edit_result; the cursor ends at column 1 of its row.
void edit_line(Editor& editor);
void show_please_wait(Editor& editor);

}  // namespace vorn
