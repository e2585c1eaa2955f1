#pragma once
// The Change by a LOOKUP file of LEFT/RIGHT pairs: the load into the editor's lists, with the
// refusals on the screen.

#include "editor/state.h"

namespace vorn {

// Reads the pairs into LookupTable (its lists and its index), then run_transformation; gives
// NextPass (or ends the program).
LoopEntry load_lookup_table(Editor& editor);

}  // namespace vorn
