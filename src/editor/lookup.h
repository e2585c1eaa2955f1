#pragma once
// The Change by a LOOKUP file of LEFT/RIGHT pairs.

#include <string>

#include "editor/state.h"
#include "foundation/record_file.h"

namespace vorn {

// One item of a LOOKUP file (quotes, commas, line ends); RunFailure 62 when nothing is left.
std::string read_lookup_item(RecordFile& file, int location);
// Reads the pairs, then run_transformation; gives NextPass (or ends the program).
LoopEntry load_lookup_table(Editor& editor);
// The field at EditorState.start_position compared with the LEFT items and overwritten by
// the RIGHT item of a match, in place.
void apply_lookup(EditorState& state, const LookupTable& lookup, std::string& record);

}  // namespace vorn
