#pragma once
// The Change by a LOOKUP file of LEFT/RIGHT pairs.

#include <string>
#include <string_view>

#include "editor/state.h"
#include "foundation/record_file.h"

namespace vorn {

// One item of a LOOKUP file (quotes, commas, line ends); RunFailure 62 when nothing is left.
std::string read_lookup_item(RecordFile& file, int location);
// Reads the pairs, then run_transformation; gives NextPass (or ends the program).
LoopEntry load_lookup_table(Editor& editor);
// The field at EditorState.start_position compared with the LEFT items and overwritten by
// the RIGHT item of a match, in place; a match adds 1 to EditorState.changed_count.
// RunFailure 5 (location unknown) for a start position before byte 1.
void apply_lookup(EditorState& state, const LookupTable& lookup, std::string& record);
// The same replacement without the count: true when a pair matched. The first pair (in file
// order) whose LEFT item equals the field wins and the record is then done.
bool replace_by_lookup(const EditorState& state, const LookupTable& lookup, std::string& record);
// The replacement in whole numbers: the field is bytes start to start+width-1 (start >= 1).
bool replace_field(const LookupTable& lookup, int start, int width, std::string& record);
// The same for a record whose copy is being built at `out` (the same length, or the record
// itself): the field is looked up in `record` and the RIGHT item written to `out`.
bool replace_field_into(const LookupTable& lookup, int start, int width, std::string_view record,
                        char* out);
// Asks the processor to fetch the part of the index that the field of `bytes` (a record yet
// to come, as far as it is known) will be looked up in; changes nothing.
void prefetch_field(const LookupTable& lookup, int start, int width, std::string_view bytes);
// Builds LookupTable.index for the pairs 1 to pair_count (the load does this itself).
void index_lookup_table(LookupTable& lookup);

}  // namespace vorn
