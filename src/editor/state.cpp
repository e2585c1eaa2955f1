/*
 * Hands the colours and the pause length to the console, reading EditorState at each call, so
 * later changes count.
 */
#include "editor/state.h"

namespace vorn {

void normal_colors(Editor& editor) {
    editor.console.set_color(editor.state.fg_color, editor.state.bg_color);
}

void reverse_colors(Editor& editor) {
    editor.console.set_color(editor.state.bg_color, editor.state.fg_color);
}

void pause(Editor& editor) {
    editor.console.pause_or_key(editor.state.pause_seconds);
}

}  // namespace vorn
