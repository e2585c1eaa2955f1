/*
 * Draws the progress bar of a pass on the last two rows and the completion lines after it.
 * progress_watch gives the engine a callback that draws the frame, adds cells and fills the bar.
 * These steps share blocks_left, the cells still to draw, and the cursor, which the frame leaves
 * at the first cell.
 */
#include "editor/progress.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "editor/editor_loop.h"
#include "foundation/glyphs.h"
#include "foundation/number.h"
#include "foundation/prompt.h"

namespace vorn {

namespace {

// Must agree with the 50 that show_record puts in blocks_left and with the columns 20 to 69 used
// below.
constexpr int bar_cells = 50;

void draw_cell(Editor& editor) {
    if (!(editor.state.blocks_left > 0)) return;  // the bar is full: never past column 69
    editor.console.print_text(std::string_view(&glyph::full_block, 1));
    editor.state.blocks_left -= 1;
}

// A whole count of records from a Number, rounded as Numbers are; a file of hundreds of
// gigabytes asks for counts beyond 32 bits.
std::int64_t whole_count(Number value) {
    const double rounded = std::nearbyint(static_cast<double>(value));
    // Written as a negated test so that a NaN also lands here and gives 0.
    if (!(rounded >= 1)) return rounded <= -1 ? static_cast<std::int64_t>(rounded) : 0;
    // Capped below the largest 64-bit value, since casting a double that does not fit is
    // undefined.
    return rounded >= 9.0e18 ? std::int64_t{9000000000000000000}
                             : static_cast<std::int64_t>(rounded);
}

}  // namespace

PassWatch progress_watch(Editor& editor) {
    const std::int64_t every = whole_count(editor.state.block_every);
    PassWatch watch;
    // At least 1, so the engine never gets an interval of zero.
    watch.every = every < 1 ? 1 : static_cast<std::uint64_t>(every);
    // Holds the Editor by reference, so the Editor must outlive the watch.
    watch.report = [&editor](PassEvent event, const PassCounts&) {
        switch (event) {
            case PassEvent::FirstRecord:
                draw_progress_frame(editor);
                break;
            case PassEvent::Progress:
                draw_cell(editor);
                break;
            case PassEvent::Finished:
                complete_progress(editor);
                break;
        }
    };
    return watch;
}

void draw_progress_frame(Editor& editor) {
    Console& console = editor.console;
    console.locate(24, 20, false);
    console.print_text("0");
    console.locate(24, 70);
    console.print_text("100");
    console.locate(25, 1);
    // The label is 19 characters long, which puts the first cell in column 20.
    console.print_text("Percent Completed: ");
    console.print_text(std::string(bar_cells, glyph::light_shade));
    console.locate(25, 20);
    // Shown at once: the next cell may be a long way off when the input is slow to come.
    console.present();
}

// Cells can be left over: an estimate of 1000 records gives an interval of 21 and so 47 cells. The
// whole bar is then drawn again.
void complete_progress(Editor& editor) {
    Console& console = editor.console;
    console.tone(2000, 1);
    console.locate(25, 1);
    console.print_text("   100%");
    if (editor.state.blocks_left > 0) {
        console.locate(25, 20);
        console.print_text(std::string(bar_cells, glyph::full_block));
    }
}

// Also reached without a pass when a count was refused, so it closes the files itself.
LoopEntry show_completion(Editor& editor) {
    EditorState& st = editor.state;
    Console& console = editor.console;
    editor.files.close_all(where::pass_close_after);
    pause(editor);
    console.locate(24, 20);
    console.print_text(" ");
    console.locate(24, 70);
    console.print_text("   ");
    if (st.operation == OperationKind::Change) {
        console.locate(24, 16);
        console.print_text("Changed");
        console.print_text(format_number(st.changed_count));
        console.print_text("of");
    } else {
        console.locate(24, 23);
        console.print_text("Changed");
    }
    console.print_text(format_number(st.done_count));
    console.print_text("records. They are in: ");
    console.print_text(st.output_name);
    console.locate(25, 34);
    prompt_line(console, "    press [ENTER]    ");
    return loop_back(editor);
}

}  // namespace vorn
