#include "editor/lookup.h"

#include <algorithm>
#include <span>

#include "editor/editor_loop.h"
#include "editor/transform.h"
#include "engine/lookup_reader.h"
#include "foundation/failure.h"
#include "foundation/number.h"

namespace vorn {

namespace {

// The largest table the command line can ask for.
constexpr int largest_capacity = 1000;

// The common end of both refusals: nothing is written to the output, so it goes.
[[noreturn]] void stop_load(Editor& editor) {
    editor.files.close_all(where::lookup_stop_close);
    editor.files.delete_created(editor.state.output_name, where::lookup_stop_delete);
    editor.console.tone(1000, 1);
    end_program(editor, status::refused);
}

[[noreturn]] void refuse_unequal_pair(Editor& editor, std::size_t pair) {
    Console& console = editor.console;
    console.print_text("Lengths of the two parts in: ");
    console.print_text(editor.state.search_data);
    console.print_line(" are not equal.");
    console.print_line();
    console.print_text("They must be.  Check item number#");
    console.print_text(format_number(static_cast<Number>(pair)));
    console.print_line(", Ending program.");
    stop_load(editor);
}

// The lists were made once at the start for the capacity of the command line; a file with
// more pairs is refused rather than cut short, so no record is changed by half a table.
[[noreturn]] void refuse_too_many_pairs(Editor& editor, std::size_t capacity) {
    Console& console = editor.console;
    console.print_text("More pairs in: ");
    console.print_text(editor.state.search_data);
    console.print_line(" than the LOOKUP table holds.");
    console.print_line();
    console.print_text("It holds");
    console.print_text(format_number(static_cast<Number>(capacity)));
    if (capacity < static_cast<std::size_t>(largest_capacity))
        console.print_line("pairs; start VORN-SDF with /DIM1000 for up to 1000, Ending program.");
    else
        console.print_line("pairs at the most, Ending program.");
    stop_load(editor);
}

}  // namespace

LoopEntry load_lookup_table(Editor& editor) {
    EditorState& state = editor.state;
    LookupTable& lookup = editor.lookup;
    lookup.pair_index = 1;
    state.use_lookup = 1;
    if (lookup.left_items.empty()) lookup.left_items.resize(1);
    if (lookup.right_items.empty()) lookup.right_items.resize(1);
    const std::size_t capacity = std::min(lookup.left_items.size(), lookup.right_items.size()) - 1;

    RecordFile& file = editor.files.open_read(state.search_data, where::lookup_open);
    LookupReader reader(file);
    std::size_t pair = 1;
    while (std::optional<std::string> left = reader.next_left()) {
        // A comment beyond the last place costs nothing; only a pair needs room.
        if (pair > capacity) refuse_too_many_pairs(editor, capacity);
        lookup.left_items[pair] = std::move(*left);
        lookup.right_items[pair] = reader.next_right();
        if (lookup.left_items[pair].size() != lookup.right_items[pair].size())
            refuse_unequal_pair(editor, pair);
        ++pair;
        lookup.pair_index = static_cast<Number>(pair);
    }
    state.search_length = static_cast<Number>(lookup.right_items[pair - 1].size());
    lookup.pair_count = static_cast<Number>(pair - 1);
    editor.files.close(file, where::lookup_close);
    const std::span<const std::string> left_items(lookup.left_items),
        right_items(lookup.right_items);
    lookup.index.build(left_items.subspan(1, pair - 1), right_items.subspan(1, pair - 1));
    return run_transformation(editor);
}

}  // namespace vorn
