#pragma once
// The title screen: the box, the spaced-out name and the 57 pictures of the demonstration.

#include "editor/state.h"

namespace vorn {

// The program's name spaced out, in double quotes, as the title and the headings show it.
void print_spaced_name(Console& console);
void draw_box(Console& console, int top_row, int left_col, int inner_width, int inner_height);
// One wait of the demonstration: true to go on, false to stop.
bool demo_wait(Editor& editor);
void show_title(Editor& editor);

}  // namespace vorn
