#include "editor/transform.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "editor/editor_loop.h"
#include "editor/lookup.h"
#include "editor/text_search.h"
#include "foundation/failure.h"
#include "foundation/number.h"
#include "foundation/prompt.h"

namespace vorn {

namespace {

constexpr int where_close_before = 2100;
constexpr int where_open_input = 2110;
constexpr int where_open_output = 2120;
constexpr int where_read = 2130;
constexpr int where_rebuild = 2140;
constexpr int where_write = 2150;
constexpr int where_close_after = 2160;

constexpr int bar_cells = 50;
constexpr char light_shade = '\xB0';
constexpr char full_block = '\xDB';

int whole(Number value) {
    return round_to_integer(value);
}

void illegal() {
    throw RunFailure(code::illegal_function_call, where::unknown);
}

// The rule of one pass, worked out once from the answers: the pieces an output record is made
// of, in whole numbers. The positions are the same for every record, so making the plan is
// where an impossible stretch is found.
struct RecordPlan {
    struct Piece {
        bool fill = false;     // the fill text instead of bytes of the record
        bool to_end = false;   // bytes `from` to the end
        std::size_t from = 0;  // 0-based
        std::size_t length = 0;
    };
    Piece pieces[4];
    int count = 0;
    enum class Change { None, OneValue, Lookup } change = Change::None;
    int field_start = 0, field_width = 0;  // the LOOKUP field

    // Bytes a to a+n-1 of the record.
    void take(int a, int n) {
        if (a < 1 || n < 0) illegal();
        pieces[count++] = {false, false, static_cast<std::size_t>(a) - 1,
                           static_cast<std::size_t>(n)};
    }
    // Bytes a to the end.
    void take_rest(int a) {
        if (a < 1) illegal();
        pieces[count++] = {false, true, static_cast<std::size_t>(a) - 1, 0};
    }
    void fill() { pieces[count++] = {true, false, 0, 0}; }
};

void plan_move(const EditorState& st, RecordPlan& plan) {
    const Number s = st.start_byte, n = st.move_count, t = st.target_byte;
    auto run = [&] { plan.take(whole(s), whole(n)); };
    if (st.move_to_front == 1) {
        run();
        plan.take(1, whole(s - 1));
        plan.take_rest(whole(s + n));
        return;
    }
    if (st.move_to_end == 1) {
        plan.take(1, whole(s - 1));
        plan.take_rest(whole(s + n));
        run();
        return;
    }
    // Beside its own first byte the run is where it stands already: the record stays.
    if (s == t || (st.move_direction != 1 && st.move_direction != 2)) {
        plan.take_rest(1);
        return;
    }
    const bool left = st.move_left == 1;
    const bool start_before = st.move_direction == 2;
    if (!left && start_before) {
        plan.take(1, whole(s - 1));
        plan.take(whole(s + n), whole(t - (s + n) + 1));
        run();
        plan.take_rest(whole(t + 1));
    } else if (!left) {
        plan.take(1, whole(t));
        run();
        plan.take(whole(t + 1), whole(s - 1 - t));
        plan.take_rest(whole(s + n));
    } else if (start_before) {
        plan.take(1, whole(s - 1));
        plan.take(whole(s + n), whole(t - (s + n)));
        run();
        plan.take_rest(whole(t));
    } else {
        plan.take(1, whole(t - 1));
        run();
        plan.take(whole(t), whole(s - t));
        plan.take_rest(whole(s + n));
    }
}

RecordPlan plan_record(const EditorState& st) {
    RecordPlan plan;
    switch (st.operation) {
        case OperationKind::Delete:
            plan.take(1, whole(st.start_byte - 1));
            plan.take_rest(whole(st.start_byte + st.delete_count));
            break;
        case OperationKind::Insert:
            plan.take(1, whole(st.start_byte));
            plan.fill();
            plan.take_rest(whole(st.start_byte + 1));
            break;
        case OperationKind::LeftPad:
            plan.fill();
            plan.take_rest(1);
            break;
        case OperationKind::RightPad:
            plan.take_rest(1);
            plan.fill();
            break;
        case OperationKind::Move:
            plan_move(st, plan);
            break;
        case OperationKind::Change:
            if (st.use_lookup == 1) {
                plan.change = RecordPlan::Change::Lookup;
                plan.field_start = whole(st.start_position);
                plan.field_width = whole(st.search_length);
                if (plan.field_start < 1 || plan.field_width < 0) illegal();
            } else {
                plan.change = RecordPlan::Change::OneValue;
            }
            break;
        default:
            // Not an operation of the engine: one output record per input record still.
            plan.take_rest(1);
            break;
    }
    return plan;
}

// The first occurrence of the search data overwritten by the new data. The empty search
// text stands at byte 1 of every record but replaces nothing, so it counts no change.
bool change_one_value(const EditorState& st, std::string_view r, std::string& out) {
    out.clear();
    out.append(r.data(), r.size());
    const std::string& search = st.search_data;
    if (search.empty()) return false;
    const std::size_t p = find_text(r, search);
    if (p == not_found) return false;
    const std::size_t length = std::min(search.size(), st.new_data.size());
    std::memcpy(out.data() + p, st.new_data.data(), length);
    return true;
}

bool apply_plan(const RecordPlan& plan, const EditorState& st, const LookupTable& lookup,
                std::string_view r, std::string& out) {
    switch (plan.change) {
        case RecordPlan::Change::OneValue:
            return change_one_value(st, r, out);
        case RecordPlan::Change::Lookup:
            out.clear();
            out.append(r.data(), r.size());
            return replace_field(lookup, plan.field_start, plan.field_width, out);
        case RecordPlan::Change::None:
            break;
    }
    out.clear();
    for (int i = 0; i < plan.count; ++i) {
        const RecordPlan::Piece& piece = plan.pieces[i];
        if (piece.fill) {
            out.append(st.fill_text);
        } else if (piece.from < r.size()) {
            const std::size_t left = r.size() - piece.from;
            out.append(r.data() + piece.from, piece.to_end ? left : std::min(left, piece.length));
        }
    }
    return false;
}

void draw_cell(Editor& editor) {
    if (!(editor.state.blocks_left > 0)) return;  // the bar is full: never past column 69
    editor.console.print_text(std::string_view(&full_block, 1));
    editor.state.blocks_left -= 1;
}

// A whole count of records from a Number, rounded as Numbers are; a file of hundreds of
// gigabytes asks for counts beyond 32 bits.
std::int64_t whole_count(Number value) {
    const double rounded = std::nearbyint(static_cast<double>(value));
    if (!(rounded >= 1)) return rounded <= -1 ? static_cast<std::int64_t>(rounded) : 0;
    return rounded >= 9.0e18 ? std::int64_t{9000000000000000000}
                             : static_cast<std::int64_t>(rounded);
}

std::int64_t records_per_cell(const EditorState& st) {
    const std::int64_t every = whole_count(st.block_every);
    return every < 1 ? 1 : every;
}

std::uint64_t count_of(Number value) {
    return value > 0 ? static_cast<std::uint64_t>(value) : 0;
}

}  // namespace

bool build_output_record(const EditorState& st, const LookupTable& lookup, std::string_view r,
                         std::string& out) {
    return apply_plan(plan_record(st), st, lookup, r, out);
}

void rebuild_record(EditorState& state, const LookupTable& lookup, std::string_view record,
                    std::string& out) {
    bool changed =
        at_location(where_rebuild, [&] { return build_output_record(state, lookup, record, out); });
    if (changed) state.changed_count += 1;
}

LoopEntry run_transformation(Editor& editor) {
    EditorState& st = editor.state;
    editor.files.close_all(where_close_before);
    RecordFile& input = editor.files.open_read(st.input_name, where_open_input);
    RecordFile& output = editor.files.open_append(st.output_name, where_open_output);

    // Whole counters beside the state's Numbers, which stop counting at 16,777,216.
    std::uint64_t done = count_of(st.done_count);
    std::uint64_t changed = count_of(st.changed_count);
    const std::int64_t every = records_per_cell(st);
    std::int64_t until_cell = every - static_cast<std::int64_t>(done % every);

    RecordPlan plan;
    bool planned = false;
    bool more = !input.at_end();
    while (more) {
        input.read_record(st.record_text, where_read);
        if (!planned) {
            plan = at_location(where_rebuild, [&] { return plan_record(st); });
            planned = true;
        }
        const bool replaced = apply_plan(plan, st, editor.lookup, st.record_text, st.output_record);
        ++done;
        st.done_count = static_cast<Number>(done);
        if (replaced) st.changed_count = static_cast<Number>(++changed);
        output.write_line(st.output_record, where_write);
        if (done == 1) draw_progress_frame(editor);
        if (--until_cell == 0) {
            until_cell = every;
            draw_cell(editor);
        }
        more = !input.at_end();
        if (!more) complete_progress(editor);
    }
    return show_completion(editor);
}

void draw_progress_frame(Editor& editor) {
    Console& console = editor.console;
    console.locate(24, 20, false);
    console.print_text("0");
    console.locate(24, 70);
    console.print_text("100");
    console.locate(25, 1);
    console.print_text("Percent Completed: ");
    console.print_text(std::string(bar_cells, light_shade));
    console.locate(25, 20);
    // Shown at once: the next cell may be a long way off when the input is slow to come.
    console.present();
}

void advance_progress(Editor& editor) {
    const std::int64_t done = whole_count(editor.state.done_count);
    if (done % records_per_cell(editor.state) == 0) draw_cell(editor);
}

void complete_progress(Editor& editor) {
    Console& console = editor.console;
    console.tone(2000, 1);
    console.locate(25, 1);
    console.print_text("   100%");
    if (editor.state.blocks_left > 0) {
        console.locate(25, 20);
        console.print_text(std::string(bar_cells, full_block));
    }
}

LoopEntry show_completion(Editor& editor) {
    EditorState& st = editor.state;
    Console& console = editor.console;
    editor.files.close_all(where_close_after);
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
