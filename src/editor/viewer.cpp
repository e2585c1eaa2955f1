#include "editor/viewer.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "editor/menu.h"
#include "editor/title.h"
#include "foundation/failure.h"
#include "foundation/glyphs.h"
#include "foundation/number.h"
#include "foundation/screen.h"

namespace vorn {

namespace {

constexpr int row_width = Screen::cols;

// Row 2 of the header: thirty characters, the first a blank.
constexpr std::string_view credit_line = " Rearranges SDF record columns";
static_assert(credit_line.size() == 30);

enum BrowseState { first_state = 1, middle_state = 2, last_state = 3 };

// The arrow hint of each browse state, always nine characters.
std::string arrow_hint_for(int browse_state) {
    switch (browse_state) {
        case first_state:
            return std::string(" ") + glyph::down_arrow + " Arrow ";
        case middle_state:
            return std::string(1, glyph::up_arrow) + glyph::down_arrow + " Arrows";
        default:
            return std::string(1, glyph::up_arrow) + "  Arrow ";
    }
}

void print_separator(Editor& editor) {
    editor.console.print_text(std::string(row_width, glyph::double_line));
}

}  // namespace

LoopEntry start_viewer(Editor& editor) {
    Console& console = editor.console;
    EditorState& state = editor.state;

    // The dialog leaves the input open with nothing read; it is opened again here after the
    // output, so that the only file left open once the first record is read is the output.
    editor.files.close_all(where::viewer_close_dialog_files);
    // The dialog found nothing under the name; anything that has appeared there since is
    // refused, never written through.
    editor.files.open_new(state.output_name, where::viewer_open_output);

    console.locate(1, 51);
    reverse_colors(editor);
    print_spaced_name(console);
    console.print_text("  Version ");
    console.print_text(state.version_text);

    console.locate(2, 51);
    reverse_colors(editor);
    console.print_text(credit_line);
    normal_colors(editor);

    console.locate(3, 1);
    normal_colors(editor);
    print_separator(editor);

    state.record_number = 1;
    state.arrow_hint = arrow_hint_for(first_state);

    RecordFile& input = editor.files.open_read(state.input_name, where::viewer_open_input);
    input.read_record(state.record_text, where::viewer_read_first);
    editor.files.close(input, where::viewer_close_input);

    show_record(editor);
    return run_operation_menu(editor);
}

void show_record(Editor& editor) {
    Console& console = editor.console;
    EditorState& state = editor.state;
    const std::string& record = state.record_text;

    state.record_size = static_cast<Number>(record.size());
    state.estimated_records = round_down(state.file_length / (state.record_size + 2));
    state.block_every = round_down(state.estimated_records / 50) + 1;
    state.blocks_left = 50;

    // Each 80-byte slice fills its row exactly, the last one padded with full blocks.
    for (std::size_t start = 0; start < record.size(); start += row_width) {
        std::string_view slice = std::string_view(record).substr(start, row_width);
        reverse_colors(editor);
        if (slice.size() == row_width) {
            console.print_text(slice);
        } else {
            std::string padded(slice);
            padded.resize(row_width, glyph::full_block);
            console.print_text(padded);
        }
        draw_ruler(editor);
    }

    normal_colors(editor);
    console.print_line(std::string(row_width, glyph::double_line));

    console.tab_to(6);
    reverse_colors(editor);
    console.print_text("  This record #");
    console.print_text(number_text(state.record_number));
    console.print_text(" has");
    console.print_text(format_number(state.record_size));
    console.print_text("bytes.  Use ");
    console.print_text(state.arrow_hint);
    console.print_line(" to view another   ");

    normal_colors(editor);
    console.print_line(" ");
}

void draw_ruler(Editor& editor) {
    EditorState& state = editor.state;
    for (int group = 0; group < 8; ++group) {
        state.ruler_digit += 1;
        normal_colors(editor);
        editor.console.print_text("123456789");
        reverse_colors(editor);
        editor.console.print_text(number_text(state.ruler_digit).substr(1));
        if (state.ruler_digit > 8) state.ruler_digit = -1;
    }
}

void seek_record(Editor& editor) {
    EditorState& state = editor.state;
    RecordFile& input = editor.files.open_read(state.input_name, where::viewer_seek_open);

    // Counted in a wide integer: a single-precision count would stop growing past 16,777,216
    // records and never reach a record number beyond it.
    const double wanted = state.record_number;
    std::uint64_t count = 0;
    int browse_state = last_state;
    bool beyond = false;
    while (true) {
        if (input.at_end()) {
            state.record_number = static_cast<Number>(count);
            browse_state = last_state;
            break;
        }
        input.read_record(state.record_text, where::viewer_seek_read);
        ++count;
        const double counted = static_cast<double>(count);
        if (wanted == 1 && count == 1) {
            browse_state = first_state;
            break;
        }
        if (counted == wanted) {
            browse_state = middle_state;
            break;
        }
        if (counted > wanted) {
            beyond = true;
            browse_state = last_state;
            break;
        }
    }
    editor.files.close_all(where::viewer_seek_close);
    if (beyond) editor.console.tone(100, 1);

    state.arrow_hint = arrow_hint_for(browse_state);
    if (browse_state == first_state) editor.console.tone(300, 1);
    if (browse_state == last_state) editor.console.tone(100, 1);
}

void seek_and_redraw(Editor& editor) {
    seek_record(editor);
    editor.state.ruler_digit = 0;
    editor.console.locate(3, 1);
    normal_colors(editor);
    print_separator(editor);
    show_record(editor);
}

}  // namespace vorn
