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

// The bytes an output record is made of under a plan: stretches of the input record (by
// their place in it) and the fill text, in their order. They depend only on the record's
// length, so a pass works them out again only when the length changes.
struct Slices {
    bool fill[4];
    std::size_t from[4];
    std::size_t size[4];
    int count = 0;
    std::size_t total = 0;
    std::size_t record_size = static_cast<std::size_t>(-1);  // what they were worked out for
};

inline void slices_of(const RecordPlan& plan, std::size_t fill_size, std::size_t record_size,
                      Slices& s) {
    s.count = 0;
    s.total = 0;
    s.record_size = record_size;
    for (int i = 0; i < plan.count; ++i) {
        const RecordPlan::Piece& piece = plan.pieces[i];
        std::size_t from = 0, size = 0;
        if (piece.fill) {
            size = fill_size;
        } else if (piece.from < record_size) {
            const std::size_t left = record_size - piece.from;
            from = piece.from;
            size = piece.to_end ? left : std::min(left, piece.length);
        }
        if (size == 0) continue;
        s.fill[s.count] = piece.fill;
        s.from[s.count] = from;
        s.size[s.count++] = size;
        s.total += size;
    }
}

// n bytes from `from` to `to` (apart): a short stretch by a few overlapping moves in place of
// a call, touching no byte outside the n. Every record of a pass has the same stretches, so
// the branches on n always go the same way.
inline void copy_bytes(char* to, const char* from, std::size_t n) {
    const auto move = [&](std::size_t at, auto word) {
        std::memcpy(&word, from + at, sizeof word);
        std::memcpy(to + at, &word, sizeof word);
    };
    if (n >= 32) {
        std::memcpy(to, from, n);
    } else if (n >= 16) {
        move(0, std::uint64_t{});
        move(8, std::uint64_t{});
        move(n - 16, std::uint64_t{});
        move(n - 8, std::uint64_t{});
    } else if (n >= 8) {
        move(0, std::uint64_t{});
        move(n - 8, std::uint64_t{});
    } else if (n >= 4) {
        move(0, std::uint32_t{});
        move(n - 4, std::uint32_t{});
    } else if (n > 0) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
}

inline void copy_slices(const Slices& s, std::string_view fill, std::string_view r, char* out) {
    for (int i = 0; i < s.count; ++i) {
        copy_bytes(out, s.fill[i] ? fill.data() : r.data() + s.from[i], s.size[i]);
        out += s.size[i];
    }
}

// R copied to `out` (room for its bytes) with the first occurrence of the search data
// overwritten by the new data. The empty search text stands at byte 1 of every record but
// replaces nothing, so it counts no change.
inline bool change_one_value(const EditorState& st, std::string_view r, char* out) {
    if (!r.empty()) std::memcpy(out, r.data(), r.size());
    const std::string& search = st.search_data;
    if (search.empty()) return false;
    const std::size_t p = find_text(r, search);
    if (p == not_found) return false;
    const std::size_t length = std::min(search.size(), st.new_data.size());
    std::memcpy(out + p, st.new_data.data(), length);
    return true;
}

// R copied to `out` with its field replaced by the LOOKUP pairs.
inline bool change_by_lookup(const RecordPlan& plan, const LookupTable& lookup, std::string_view r,
                             char* out) {
    if (!r.empty()) std::memcpy(out, r.data(), r.size());
    return replace_field_into(lookup, plan.field_start, plan.field_width, r, out);
}

bool apply_plan(const RecordPlan& plan, const EditorState& st, const LookupTable& lookup,
                std::string_view r, std::string& out) {
    switch (plan.change) {
        case RecordPlan::Change::OneValue:
            out.resize(r.size());
            return change_one_value(st, r, out.data());
        case RecordPlan::Change::Lookup:
            out.resize(r.size());
            return change_by_lookup(plan, lookup, r, out.data());
        case RecordPlan::Change::None:
            break;
    }
    Slices slices;
    slices_of(plan, st.fill_text.size(), r.size(), slices);
    out.resize(slices.total);
    copy_slices(slices, st.fill_text, r, out.data());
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

namespace {

// The counts of a pass, whole, kept in the state's Numbers (which stop counting at
// 16,777,216) however the pass ends.
struct PassCounts {
    EditorState& st;
    const std::uint64_t done_before = count_of(st.done_count);
    const std::uint64_t changed_before = count_of(st.changed_count);
    std::uint64_t done = done_before;
    std::uint64_t changed = changed_before;
    ~PassCounts() {
        if (done != done_before) st.done_count = static_cast<Number>(done);
        if (changed != changed_before) st.changed_count = static_cast<Number>(changed);
    }
};

// Every record from `first` on rebuilt by `build` (which writes the output record and tells
// whether a Change replaced data), under the progress bar. The last record and the record
// built from it are left in the state.
template <class Build>
void rewrite_records(Editor& editor, RecordFile& input, std::string_view first,
                     const RecordPlan& plan, PassCounts& counts, Build&& build) {
    EditorState& st = editor.state;
    const std::int64_t every = records_per_cell(st);
    std::int64_t until_cell = every - static_cast<std::int64_t>(counts.done % every);
    std::string_view record = first;
    for (;;) {
        ++counts.done;
        if (build(record)) ++counts.changed;
        if (counts.done == 1) draw_progress_frame(editor);
        if (--until_cell == 0) [[unlikely]] {
            until_cell = every;
            draw_cell(editor);
        }
        // The view lasts while no read refills the buffer; the record is kept before one can.
        const bool refill_next = !input.has_buffered_bytes();
        if (refill_next) [[unlikely]]
            st.record_text.assign(record);
        if (input.at_end()) {
            if (!refill_next) st.record_text.assign(record);
            apply_plan(plan, st, editor.lookup, st.record_text, st.output_record);
            complete_progress(editor);
            return;
        }
        record = input.read_view(where_read);
    }
}

}  // namespace

LoopEntry run_transformation(Editor& editor) {
    EditorState& st = editor.state;
    editor.files.close_all(where_close_before);
    RecordFile& input = editor.files.open_read(st.input_name, where_open_input);
    RecordFile& output = editor.files.open_append(st.output_name, where_open_output);

    if (!input.at_end()) {
        PassCounts counts{st};
        const std::string_view first = input.read_view(where_read);
        const RecordPlan plan = at_location(where_rebuild, [&] { return plan_record(st); });
        switch (plan.change) {
            case RecordPlan::Change::OneValue:
                rewrite_records(editor, input, first, plan, counts, [&](std::string_view r) {
                    bool replaced = false;
                    output.write_line_built(
                        r.size(), [&](char* out) { replaced = change_one_value(st, r, out); },
                        where_write);
                    return replaced;
                });
                break;
            case RecordPlan::Change::Lookup:
                rewrite_records(editor, input, first, plan, counts, [&](std::string_view r) {
                    // The next record's place in the index is fetched while this one is done.
                    prefetch_field(editor.lookup, plan.field_start, plan.field_width,
                                   input.buffered_bytes());
                    bool replaced = false;
                    output.write_line_built(
                        r.size(),
                        [&](char* out) {
                            replaced = change_by_lookup(plan, editor.lookup, r, out);
                        },
                        where_write);
                    return replaced;
                });
                break;
            case RecordPlan::Change::None: {
                Slices slices;
                const std::string_view fill = st.fill_text;
                rewrite_records(editor, input, first, plan, counts, [&](std::string_view r) {
                    if (r.size() != slices.record_size) [[unlikely]]
                        slices_of(plan, fill.size(), r.size(), slices);
                    output.write_line_built(
                        slices.total, [&](char* out) { copy_slices(slices, fill, r, out); },
                        where_write);
                    return false;
                });
                break;
            }
        }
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
