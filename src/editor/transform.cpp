/*
 * Turns the answers in EditorState into one engine operation and runs it over the input file.
 * run_transformation opens both files, has operation_of build the operation, and lets rebuild_pass
 * do the work while progress_watch draws the bar. The counts start from EditorState and go back
 * there before the completion lines print them.
 */
#include "editor/transform.h"

#include <cstdint>

#include "editor/progress.h"
#include "engine/pass.h"
#include "foundation/failure.h"

namespace vorn {

namespace {

// Zero, negative values and NaN give 0; a fraction is cut off, so 2.9 gives 2.
std::uint64_t count_of(Number value) {
    return value > 0 ? static_cast<std::uint64_t>(value) : 0;
}

// The counts of a pass, whole, handed to the state's Numbers (which stop counting at
// 16,777,216) however the pass ends.
struct CountsToState {
    // Members are initialised in the order declared, so st must stay first and before must follow
    // counts, which it copies.
    EditorState& st;
    PassCounts counts{count_of(st.done_count), count_of(st.changed_count)};
    const PassCounts before = counts;
    // Runs on an exception too, so the records handled before a failure are still counted. A count
    // that did not move leaves its Number untouched.
    ~CountsToState() {
        if (counts.read != before.read) st.done_count = static_cast<Number>(counts.read);
        if (counts.changed != before.changed)
            st.changed_count = static_cast<Number>(counts.changed);
    }
};

}  // namespace

Operation operation_of(const EditorState& st, const LookupTable& lookup) {
    using Kind = Operation::Kind;
    Operation op;
    switch (st.operation) {
        case OperationKind::Delete:
            op.kind = Kind::Delete;
            op.start = st.start_byte;
            op.count = st.delete_count;
            break;
        case OperationKind::Insert:
            op.kind = Kind::Insert;
            op.start = st.start_byte;
            op.fill = st.fill_text;
            break;
        case OperationKind::LeftPad:
            op.kind = Kind::LeftPad;
            op.fill = st.fill_text;
            break;
        case OperationKind::RightPad:
            op.kind = Kind::RightPad;
            op.fill = st.fill_text;
            break;
        case OperationKind::Move:
            op.kind = Kind::Move;
            op.start = st.start_byte;
            op.count = st.move_count;
            op.target = st.target_byte;
            op.left = st.move_left == 1;
            op.to_front = st.move_to_front == 1;
            op.to_end = st.move_to_end == 1;
            // The reverse of the mapping in ask_move; a value other than 2 or 1 counts as
            // AtTarget.
            op.run_place = st.move_direction == 2   ? Operation::RunPlace::BeforeTarget
                           : st.move_direction == 1 ? Operation::RunPlace::AfterTarget
                                                    : Operation::RunPlace::AtTarget;
            break;
        case OperationKind::Change:
            if (st.use_lookup == 1) {
                op.kind = Kind::LookupChange;
                op.start = st.start_position;
                op.width = st.search_length;
                // Points at the index without copying it, so the LookupTable must stay alive and
                // unchanged during the pass.
                op.lookup = &lookup.index;
            } else {
                op.kind = Kind::Change;
                op.data = st.search_data;
                op.new_data = st.new_data;
            }
            break;
        default:
            // A right pad of nothing: one output record per input record, as it is.
            op.kind = Kind::RightPad;
            break;
    }
    return op;
}

LoopEntry run_transformation(Editor& editor) {
    EditorState& st = editor.state;
    // start_viewer leaves the output open, so it is closed here before it is opened again for
    // appending.
    editor.files.close_all(where::pass_close_before);
    RecordFile& input = editor.files.open_read(st.input_name, where::pass_open_input);
    RecordFile& output = editor.files.open_append(st.output_name, where::pass_open_output);
    {
        // The block ends before show_completion so that the destructor has stored the counts by
        // the time they are printed.
        CountsToState counts{st};
        const Operation operation = operation_of(st, editor.lookup);
        rebuild_pass(input, output, {&operation, 1},
                     {where::pass_read, where::pass_write, where::pass_rebuild},
                     progress_watch(editor), counts.counts);
    }
    return show_completion(editor);
}

}  // namespace vorn
