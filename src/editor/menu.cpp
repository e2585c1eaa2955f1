/*
 * Asks which operation to run, gathers its answers into EditorState and starts the pass.
 * run_operation_menu stores the operation kind before it hands over, because the questions branch
 * on it: Delete, Insert and Move share the question for the first byte, while the two pads go
 * straight to the spaces question. Text answers come through the line editor, which may turn the
 * kind into Escape, so ask_spaces and ask_change test the kind again afterwards. The answers lead
 * to a pass, to the completion lines without a pass, to a restart, or to the end of the program.
 */
#include "editor/menu.h"

#include <cctype>
#include <string>
#include <string_view>

#include "editor/editor_loop.h"
#include "editor/filter.h"
#include "editor/line_editor.h"
#include "editor/lookup.h"
#include "editor/progress.h"
#include "editor/transform.h"
#include "engine/operation.h"
#include "foundation/failure.h"
#include "foundation/number.h"
#include "foundation/prompt.h"

// How the answers reach the engine. Every answer is stored as typed; the engine rounds the
// positions and counts it uses. For a Move, EditorState.move_direction is 2 when the start
// byte lies before the target, 1 when it lies after it, and 0 when the two are the same byte
// (and neither the front nor the end case applies): the run then already stands beside its
// own first byte, so the engine writes every record unchanged.

namespace vorn {

namespace {

constexpr PromptOptions mark_and_end{.question_mark = true, .end_line = true};
constexpr PromptOptions no_mark_end{.question_mark = false, .end_line = true};
constexpr PromptOptions no_mark_no_end{.question_mark = false, .end_line = false};

// An empty answer gives '\0', which matches none of the letters tested by the callers. The cast to
// unsigned char is needed because toupper is undefined for a negative char, which a byte above 127
// can be.
char first_upper(std::string_view answer) {
    if (answer.empty()) return '\0';
    return static_cast<char>(std::toupper(static_cast<unsigned char>(answer.front())));
}

void delete_output_if_present(Editor& editor, int location) {
    // Only the file this pass made goes, and only while it is still that file.
    editor.files.delete_created(editor.state.output_name, location);
}

// A text answer typed in the line editor, its field right after the question.
std::string ask_text(Editor& editor, std::string_view question) {
    editor.console.print_text(question);
    // Replaces the 1 that the menu stored for its one-letter answer, which would otherwise still
    // hold for this text.
    editor.state.edit_max = 0;
    edit_line(editor);
    return editor.state.edit_result;
}

// Follows ask_start, so start_byte is already set and can be quoted in the question. A count that
// count_allowed refuses starts no pass and goes straight to the completion lines.
LoopEntry ask_delete_count(Editor& editor) {
    Console& console = editor.console;
    EditorState& state = editor.state;
    console.print_text("How many bytes, including byte");
    console.print_text(format_number(state.start_byte));
    const std::string line = prompt_line(console, ",to CUT out? ");
    state.delete_count = at_location(where::menu_delete_count, [&] { return number_value(line); });
    if (!count_allowed(state.delete_count)) return show_completion(editor);
    return run_transformation(editor);
}

// Settles fill_text for Insert and both pads, either as a run of blanks or as typed text. The
// question repeats until the first letter is Y or N in either case; an empty or other answer gets
// the message, two tones and another round.
LoopEntry ask_spaces(Editor& editor) {
    Console& console = editor.console;
    EditorState& state = editor.state;
    while (true) {
        // Cleared on every round, so that typed text never goes with a blank count from an earlier
        // pass.
        state.spaces_count = 0;
        const char choice = first_upper(
            prompt_word(console, "Will you be Adding just Spaces? (y/n) ", mark_and_end));
        if (choice == 'Y') {
            state.spaces_count =
                prompt_number(console, "How many spaces are needed ", mark_and_end);
            if (!count_allowed(state.spaces_count)) return show_completion(editor);
            state.fill_text =
                at_location(where::menu_spaces_round, [&] { return blanks(state.spaces_count); });
            return run_transformation(editor);
        }
        if (choice == 'N') {
            state.fill_text = ask_text(editor, "What to put there? (use UPPER/Lower case) ");
            // Esc leaves the question unanswered: the pass is abandoned like every other
            // answer given up with Esc, rather than run with an empty text.
            if (state.operation == OperationKind::Escape) return reject_choice(editor);
            return run_transformation(editor);
        }
        console.print_line("Please Answer it as 'Y' or 'N' ");
        console.tone(2000, 1);
        console.tone(200, 1);
    }
}

// The order of the questions matters: the count is checked before anything else is asked, and
// move_operation needs start, count, target and side together. A refused count or target ends the
// program with status::refused, unlike a refused delete count, which goes to the completion lines.
LoopEntry ask_move(Editor& editor) {
    Console& console = editor.console;
    EditorState& state = editor.state;

    state.move_count = prompt_number(
        console, "How many bytes to cut and Move? (must be greater than zero) : ", no_mark_end);
    if (!count_allowed(state.move_count)) {
        editor.files.close_all(where::menu_no_move_close);
        console.print_line("No bytes to Move....");
        end_program(editor, status::refused);
    }

    const std::string side = prompt_word(
        console,
        "Move them to the <-LEFT of a byte OR to the RIGHT-> of a byte? (L/R) : ", mark_and_end);
    // Only an answer starting with L or l means left; everything else, an empty answer included,
    // means right.
    state.move_left = first_upper(side) == 'L' ? 1 : 0;

    if (state.move_left == 1) {
        state.target_byte =
            prompt_number(console, "To the <LEFT of what byte# (position) ", mark_and_end);
    } else {
        state.target_byte =
            prompt_number(console, "To the RIGHT> of what byte# (position) >", mark_and_end);
    }

    // Works out the front and end cases and the place of the run once, from the raw answers. The
    // results are split into separate EditorState fields because operation_of builds the engine's
    // operation again from those fields.
    const Operation move = move_operation(state.start_byte, state.move_count, state.target_byte,
                                          state.move_left == 1, state.record_size);
    state.move_to_end = move.to_end ? 1 : 0;
    state.move_to_front = move.to_front ? 1 : 0;

    if (!move_target_allowed(state.target_byte, state.record_size)) {
        console.print_line("BAD answer... Ending operation...");
        console.beep();
        editor.files.close_all(where::menu_bad_target_close);
        end_program(editor, status::refused);
    }

    // operation_of turns these numbers back into a RunPlace, so the two mappings must be changed
    // together.
    switch (move.run_place) {
        case Operation::RunPlace::BeforeTarget:
            state.move_direction = 2;
            break;
        case Operation::RunPlace::AfterTarget:
            state.move_direction = 1;
            break;
        case Operation::RunPlace::AtTarget:
            state.move_direction = 0;  // the same byte: nothing moves
            break;
    }
    return run_transformation(editor);
}

// The first switch only chooses the wording, the second chooses the questions that follow, and the
// test for zero between them covers all three operations. Move is the default branch, since the
// menu sends only Delete, Insert and Move here.
LoopEntry ask_start(Editor& editor) {
    Console& console = editor.console;
    EditorState& state = editor.state;

    switch (state.operation) {
        case OperationKind::Delete:
            console.print_text("Where to start the ");
            console.print_text(state.op_name);
            console.print_text("? (Include the byte) ");
            state.start_byte = prompt_number(console, "", no_mark_end);
            break;
        case OperationKind::Insert:
            console.print_text("Where to start the INSERT, AFTER what byte");
            state.start_byte = prompt_number(console, "", mark_and_end);
            break;
        default:
            console.print_text(
                "Tell me WHAT to Move?  What byte to begin the Cut (Including Byte) ");
            state.start_byte = prompt_number(console, "", mark_and_end);
            break;
    }

    if (state.start_byte == 0) {
        // Closed before the delete, so that the output is no longer open when it is removed.
        editor.files.close_all(where::menu_no_start_close);
        delete_output_if_present(editor, where::menu_no_start_delete);
        console.print_line("No operation will be done.  No starting BYTE was given");
        end_program(editor);
    }

    switch (state.operation) {
        case OperationKind::Delete:
            return ask_delete_count(editor);
        case OperationKind::Insert:
            return ask_spaces(editor);
        default:
            return ask_move(editor);
    }
}

// Asks for the old text, its position and the new text. Two different texts make a plain change,
// and the same text twice makes it the name of a LOOKUP file.
LoopEntry ask_change(Editor& editor) {
    Console& console = editor.console;
    EditorState& state = editor.state;

    state.search_data = ask_text(editor, "Look for what Data? (or LOOKUP filename) ");
    state.search_length = static_cast<Number>(state.search_data.size());
    console.print_line();

    // Esc at the first question has already changed the kind, so the position and the new text are
    // not asked for.
    if (state.operation == OperationKind::Change) {
        console.tab_to(17);
        state.start_position = prompt_number(console, "that begins at position = ", no_mark_no_end);
        if (state.start_position == 0) {
            console.print_line();
            console.print_line("ended....");
            end_program(editor);
        }
        // The last byte covered, counted from 1: a text of 3 bytes at position 5 ends at 3 - 1 + 5
        // = 7. An empty text gives 4, one before its start.
        state.end_position = state.search_length - 1 + state.start_position;
    }

    // operation_of takes a 1 here as a change by LookupTable, so a value left from an earlier pass
    // must not reach a plain change.
    state.use_lookup = 0;

    if (state.operation == OperationKind::Change) {
        console.print_line();
        console.print_text("Change to what DATA? ");
        console.print_text("(@-F,^-F) ");
        // Both lengths for the line editor follow the old text, so they are 3 when the search text
        // is ABC.
        state.edit_max = state.search_length;
        state.edit_required_length = state.search_length;
        edit_line(editor);
        state.new_data = state.edit_result;
    }

    // The range test matters only for a real replacement, as equal texts name a file. It also asks
    // for the kind Change, so that a question given up with Esc reaches the rejection below
    // instead of this message.
    const bool one_value = state.new_data != state.search_data;
    if (one_value &&
        !change_allowed(state.start_position, state.search_length, state.record_size) &&
        state.operation == OperationKind::Change) {
        console.print_line("You cannot change what is not there....");
        quit_without_output(editor);
    }
    if (state.operation != OperationKind::Change) return reject_choice(editor);
    if (one_value) return run_transformation(editor);
    // The same text twice names a LOOKUP file.
    return load_lookup_table(editor);
}

}  // namespace

LoopEntry run_operation_menu(Editor& editor) {
    Console& console = editor.console;
    EditorState& state = editor.state;

    // The pass goes on counting from this value, so without the reset a second Change would add
    // its records to those of the first.
    state.changed_count = 0;
    state.operation = OperationKind::None;

    // Each pair is the letter to type, shown in swapped colours, and the rest of its word in
    // normal colours.
    static constexpr std::string_view menu[][2] = {
        {"D", "elete, "}, {"M", "ove, "},   {"L", "eft/"},        {"R", "ight Pad, "},
        {"F", "ilter, "}, {"C", "hange, "}, {"I", "nsert, and "}, {"Q", "uit.  Select: "},
    };
    for (const auto& pair : menu) {
        reverse_colors(editor);
        console.print_text(pair[0]);
        normal_colors(editor);
        console.print_text(pair[1]);
    }

    state.edit_max = 1;
    edit_line(editor);
    console.print_line();

    // An empty answer, also the one Esc leaves, quits.
    const char choice = state.edit_result.empty() ? 'Q' : first_upper(state.edit_result);
    switch (choice) {
        // No break is needed, because quit_without_output is declared [[noreturn]].
        case 'Q':
            quit_without_output(editor);
        case 'D':
            state.op_name = "Delete";
            state.operation = OperationKind::Delete;
            return ask_start(editor);
        // A pad works at an edge of the record and has no start byte, so ask_start is passed over.
        case 'L':
            state.operation = OperationKind::LeftPad;
            return ask_spaces(editor);
        case 'C':
            state.operation = OperationKind::Change;
            return ask_change(editor);
        case 'F':
            state.operation = OperationKind::Filter;
            return run_filter(editor);
        case 'R':
            state.operation = OperationKind::RightPad;
            return ask_spaces(editor);
        case 'M':
            state.operation = OperationKind::Move;
            return ask_start(editor);
        case 'I':
            state.operation = OperationKind::Insert;
            return ask_start(editor);
        default:
            return reject_choice(editor);
    }
}

// Closes the files, then deletes the output, then ends the program; control never comes back to
// the caller.
void quit_without_output(Editor& editor) {
    Console& console = editor.console;
    editor.files.close_all(where::menu_quit_close);
    delete_output_if_present(editor, where::menu_quit_delete);
    console.print_line();
    console.print_text("\"");
    console.print_text(editor.state.output_name);
    console.print_text("\"");
    console.print_line(" was not made.");
    console.print_line();
    console.print_line("ended....");
    end_program(editor);
}

// Shared by an unknown menu letter and by a text answer given up with Esc. The program goes on:
// the output is closed and deleted, the pause leaves time to read the message, and Restart goes
// back to the editing loop.
LoopEntry reject_choice(Editor& editor) {
    Console& console = editor.console;
    console.print_line("You must select something to do....");
    editor.files.close_all(where::menu_reject_close);
    delete_output_if_present(editor, where::menu_reject_delete);
    console.tone(3000, 2);
    pause(editor);
    return LoopEntry::Restart;
}

}  // namespace vorn
