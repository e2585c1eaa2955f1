#pragma once
// The interactive program's state: one EditorState and one LookupTable for the whole run.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/lookup_index.h"
#include "foundation/console.h"
#include "foundation/number.h"
#include "foundation/record_file.h"

namespace vorn {

enum class OperationKind : int {
    Delete = 0,
    Insert = 1,
    Move = 2,
    LeftPad = 3,
    RightPad = 4,
    Filter = 5,
    Change = 8,
    Escape = 27,
    None = 99,
};

// Where the editing loop is entered. ViewerStart is where the recovery continues when the
// dialog's probe finds no output file.
enum class LoopEntry { Start, FreshRestart, Restart, NextPass, ViewerStart };

struct EditorState {
    std::string version_text = "2.0";
    Number pause_seconds = 2;
    Number fg_color = 15;
    Number bg_color = 1;
    Number lookup_capacity = 25;
    Number first_pass = 1;
    Number intro_done = 0;
    OperationKind operation = OperationKind::None;
    bool started = false;  // the interactive start (colours, LOOKUP lists) has run

    // file-name dialog
    std::string default_input_name;
    std::string input_name;
    std::string input_prefix;
    Number ext_number = 0;
    Number ext_over = 0;
    Number hint_shown = 0;
    Number file_length = 0;
    std::string output_name;

    // viewer
    std::string record_text;
    Number record_number = 1;
    std::string arrow_hint;
    Number record_size = 0;
    Number estimated_records = 0;
    Number block_every = 0;
    Number blocks_left = 0;
    Number ruler_digit = 0;

    // line editor
    Number edit_max = 0;
    Number edit_required_length = 0;
    std::string edit_result;

    // engine
    Number done_count = 0;
    Number changed_count = 0;

    // operation parameters
    std::string op_name;
    std::string search_data;
    Number search_length = 0;
    Number start_position = 0;
    Number end_position = 0;
    Number use_lookup = 0;
    std::string new_data;
    Number start_byte = 0;
    Number spaces_count = 0;
    std::string fill_text;
    Number move_count = 0;
    Number move_left = 0;
    Number target_byte = 0;
    Number move_to_end = 0;
    Number move_to_front = 0;
    Number move_direction = 0;
    Number delete_count = 0;

    // Filter
    std::string filter_data;
    Number filter_specific = 0;
    std::string met_name;
    std::string fal_name;
    Number met_count = 0;
    Number fal_count = 0;
};

struct LookupTable {
    std::vector<std::string> left_items;  // indices 0..capacity; pair k at index k
    std::vector<std::string> right_items;
    Number pair_index = 0;
    Number pair_count = 0;
    // Built by the load, so a record costs one probe however many pairs the file holds.
    LookupIndex index;
};

// What every screen of the editor works with.
struct Editor {
    Console& console;
    RecordFiles& files;
    EditorState& state;
    LookupTable& lookup;
};

// EditorState.fg_color on EditorState.bg_color, or the two swapped.
void normal_colors(Editor& editor);
void reverse_colors(Editor& editor);
// pause_or_key for EditorState.pause_seconds.
void pause(Editor& editor);

}  // namespace vorn
