#include "editor/transform.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "editor/editor_loop.h"
#include "editor/lookup.h"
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

// Bytes `from` to from+length-1 of the record, as far as they exist.
void take(std::string& out, std::string_view record, int from, int length) {
    if (from < 1 || length < 0) illegal();
    const std::size_t start = static_cast<std::size_t>(from) - 1;
    if (start >= record.size()) return;
    out.append(record.substr(start, static_cast<std::size_t>(length)));
}

// Bytes `from` to the end of the record.
void take_rest(std::string& out, std::string_view record, int from) {
    if (from < 1) illegal();
    const std::size_t start = static_cast<std::size_t>(from) - 1;
    if (start >= record.size()) return;
    out.append(record.substr(start));
}

void move_run(const EditorState& st, std::string_view r, std::string& out) {
    const Number s = st.start_byte, n = st.move_count, t = st.target_byte;
    auto run = [&] { take(out, r, whole(s), whole(n)); };
    if (st.move_to_front == 1) {
        run();
        take(out, r, 1, whole(s - 1));
        take_rest(out, r, whole(s + n));
        return;
    }
    if (st.move_to_end == 1) {
        take(out, r, 1, whole(s - 1));
        take_rest(out, r, whole(s + n));
        run();
        return;
    }
    // Beside its own first byte the run is where it stands already: the record stays.
    if (s == t || (st.move_direction != 1 && st.move_direction != 2)) {
        out.append(r);
        return;
    }
    const bool left = st.move_left == 1;
    const bool start_before = st.move_direction == 2;
    if (!left && start_before) {
        take(out, r, 1, whole(s - 1));
        take(out, r, whole(s + n), whole(t - (s + n) + 1));
        run();
        take_rest(out, r, whole(t + 1));
    } else if (!left) {
        take(out, r, 1, whole(t));
        run();
        take(out, r, whole(t + 1), whole(s - 1 - t));
        take_rest(out, r, whole(s + n));
    } else if (start_before) {
        take(out, r, 1, whole(s - 1));
        take(out, r, whole(s + n), whole(t - (s + n)));
        run();
        take_rest(out, r, whole(t));
    } else {
        take(out, r, 1, whole(t - 1));
        run();
        take(out, r, whole(t), whole(s - t));
        take_rest(out, r, whole(s + n));
    }
}

// The first occurrence of the search data overwritten by the new data. The empty search
// text stands at byte 1 of every record but replaces nothing, so it counts no change.
bool change_one_value(const EditorState& st, std::string_view r, std::string& out) {
    out.assign(r);
    const std::string& search = st.search_data;
    if (search.empty()) return false;
    const std::size_t p = r.find(search);
    if (p == std::string_view::npos) return false;
    const std::size_t length = std::min(search.size(), st.new_data.size());
    std::memcpy(out.data() + p, st.new_data.data(), length);
    return true;
}

void draw_cell(Editor& editor) {
    if (!(editor.state.blocks_left > 0)) return;  // the bar is full: never past column 69
    editor.console.print_text(std::string_view(&full_block, 1));
    editor.state.blocks_left -= 1;
}

std::int64_t records_per_cell(const EditorState& st) {
    const std::int32_t every = round_to_int32(st.block_every);
    return every < 1 ? 1 : every;
}

std::uint64_t count_of(Number value) {
    return value > 0 ? static_cast<std::uint64_t>(value) : 0;
}

}  // namespace

bool build_output_record(const EditorState& st, const LookupTable& lookup, std::string_view r,
                         std::string& out) {
    out.clear();
    switch (st.operation) {
        case OperationKind::Delete:
            take(out, r, 1, whole(st.start_byte - 1));
            take_rest(out, r, whole(st.start_byte + st.delete_count));
            return false;
        case OperationKind::Insert:
            take(out, r, 1, whole(st.start_byte));
            out.append(st.fill_text);
            take_rest(out, r, whole(st.start_byte + 1));
            return false;
        case OperationKind::LeftPad:
            out.append(st.fill_text);
            out.append(r);
            return false;
        case OperationKind::RightPad:
            out.append(r);
            out.append(st.fill_text);
            return false;
        case OperationKind::Move:
            move_run(st, r, out);
            return false;
        case OperationKind::Change:
            if (st.use_lookup == 1) {
                out.assign(r);
                return replace_by_lookup(st, lookup, out);
            }
            return change_one_value(st, r, out);
        default:
            // Not an operation of the engine: one output record per input record still.
            out.assign(r);
            return false;
    }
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

    while (!input.at_end()) {
        input.read_record(st.record_text, where_read);
        const bool replaced = at_location(where_rebuild, [&] {
            return build_output_record(st, editor.lookup, st.record_text, st.output_record);
        });
        ++done;
        st.done_count = static_cast<Number>(done);
        if (replaced) st.changed_count = static_cast<Number>(++changed);
        output.write_line(st.output_record, where_write);
        if (done == 1) draw_progress_frame(editor);
        if (--until_cell == 0) {
            until_cell = every;
            draw_cell(editor);
        }
        if (input.at_end()) complete_progress(editor);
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
}

void advance_progress(Editor& editor) {
    const std::int32_t done = round_to_int32(editor.state.done_count);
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
