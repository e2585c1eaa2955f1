#include "editor/editor_loop.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <string>
#include <string_view>

#include "editor/file_dialog.h"
#include "editor/title.h"
#include "editor/viewer.h"

namespace vorn {

namespace {

// The colours of the run and the two LOOKUP lists, every item empty.
void interactive_start(Editor& editor) {
    normal_colors(editor);
    const Number capacity = round_down(editor.state.lookup_capacity);
    const std::size_t slots = capacity > 0 ? static_cast<std::size_t>(capacity) + 1 : 1;
    editor.lookup.left_items.assign(slots, {});
    editor.lookup.right_items.assign(slots, {});
    editor.lookup.pair_index = 0;
    editor.lookup.pair_count = 0;
    editor.state.started = true;
}

// A LOOKUP item by the pair index the reader had reached; an index outside the lists shows
// as the empty item.
const std::string& lookup_item(const std::vector<std::string>& items, Number index) {
    static const std::string empty;
    const Number whole = round_down(index);
    if (whole < 0 || whole >= static_cast<Number>(items.size())) return empty;
    return items[static_cast<std::size_t>(whole)];
}

LoopEntry apply_rules(Editor& editor, const RunFailure& failure) {
    Console& console = editor.console;
    EditorState& state = editor.state;

    // The probe found no output file: the normal way on to the viewer.
    if (failure.location == where::dialog_probe_output && failure.code == code::file_not_found)
        return LoopEntry::ViewerStart;

    if (failure.code == code::file_not_found) {
        console.tone(3000, 1);
        console.locate(15, 30);
        console.print_line("File does not exist. ");
        pause(editor);
        // A Change that could not go on leaves its output empty; it goes. The dialog's own
        // input is another matter: the output name still names the last finished pass.
        if (failure.location != where::dialog_open_input &&
            state.operation == OperationKind::Change) {
            editor.files.close_all(where::recover_close);
            editor.files.delete_created(state.output_name, where::recover_delete);
        }
        return LoopEntry::FreshRestart;
    }

    if (failure.location == where::dialog_open_input) {
        console.tone(1500, 1);
        console.locate(15, 25);
        console.print_text("Problem with file named: ");
        console.print_line(state.input_name);
        pause(editor);
        return LoopEntry::FreshRestart;
    }

    if (failure.location == where::lookup_open) {
        console.print_text("Problem with trying to open ");
        console.print_line(state.search_data);
    } else if (failure.location == where::lookup_read_left) {
        console.print_line("Problem with input of LEFT side: VORNLOOK.UP");
        console.print_text("The last successful Input was a RIGHT side: ");
        console.print_line(lookup_item(editor.lookup.right_items, editor.lookup.pair_index - 1));
    } else if (failure.location == where::lookup_read_right) {
        console.print_line("Problem with input of RIGHT side: VORNLOOK.UP");
        console.print_text("The last succesful Input was a LEFT side: ");
        console.print_line(lookup_item(editor.lookup.left_items, editor.lookup.pair_index));
    }
    general_report(console, editor.files, failure);
}

// A pipe named as a file to read that no program writes into yet, or as a file to write that no
// program reads from (a Filter's file that was there): the bottom row says so while
// the program waits, and ESC gives up (the open then fails as a device that is not there);
// Ctrl-C ends the program as ever. The cursor stays where the screen had it.
class WriterNotice {
  public:
    explicit WriterNotice(Console& console) : console_(console) {}
    bool operator()(std::string_view name, WaitPhase phase, WaitFor other) {
        switch (phase) {
            case WaitPhase::Begin: {
                std::string notice = other == WaitFor::Writer
                                         ? " Waiting for a program to write into: "
                                         : " Waiting for a program to read from: ";
                notice += name;
                notice += "   ESC gives up ";
                shown_ = std::min<std::size_t>(notice.size(), Screen::cols - 1);
                notice.resize(shown_);  // on one row, so that nothing scrolls
                show(notice);
                return true;
            }
            case WaitPhase::Waiting:
                return !console_.read_key().is_char(key::esc);
            case WaitPhase::End:
                show(std::string(shown_, ' '));
                return true;
        }
        return true;
    }

  private:
    void show(const std::string& text) {
        const int row = console_.cursor_row(), col = console_.cursor_col();
        console_.locate(Screen::rows, 1);
        console_.print_text(text);
        console_.locate(row, col);
        console_.present();
    }
    Console& console_;
    std::size_t shown_ = 0;
};

}  // namespace

void run_editor(Editor& editor, std::optional<RunFailure> pending) {
    editor.files.set_wait_hook(WriterNotice(editor.console));
    LoopEntry entry = pending ? recover(editor, *pending) : LoopEntry::Start;
    for (;;) {
        try {
            entry = run_entry(editor, entry);
        } catch (const RunFailure& failure) {
            entry = recover(editor, failure);
        } catch (const std::bad_alloc&) {
            // No room left for texts: a failure like the others, reported once what the
            // abandoned work held has been given back.
            entry = recover(editor, RunFailure(code::out_of_string_space, where::out_of_memory));
        }
    }
}

LoopEntry run_entry(Editor& editor, LoopEntry entry) {
    Console& console = editor.console;
    EditorState& state = editor.state;
    switch (entry) {
        case LoopEntry::Start:
            interactive_start(editor);
            return LoopEntry::FreshRestart;

        case LoopEntry::FreshRestart:
            // A batch run that went on interactively comes here before the start has run.
            if (!state.started) interactive_start(editor);
            state.first_pass = 1;
            return LoopEntry::Restart;

        case LoopEntry::Restart:
            console.clear_screen();
            if (state.intro_done != 1) show_title(editor);
            if (state.default_input_name.empty()) state.default_input_name = input_placeholder();
            return LoopEntry::NextPass;

        case LoopEntry::NextPass:
            console.clear_screen();
            state.done_count = 0;
            state.ruler_digit = 0;
            state.edit_required_length = 0;
            return file_dialog(editor);

        case LoopEntry::ViewerStart:
            return start_viewer(editor);
    }
    return LoopEntry::FreshRestart;
}

LoopEntry recover(Editor& editor, const RunFailure& failure) {
    try {
        return apply_rules(editor, failure);
    } catch (const RunFailure& inner) {
        // The handler itself failed (closing or deleting a file): that failure gets the
        // general report. Should even the report fail, the program still ends in order.
        try {
            general_report(editor.console, editor.files, inner);
        } catch (const RunFailure&) {
            throw ProgramEnd{inner.code};
        }
    }
}

void end_program(Editor& editor, int exit_status) {
    editor.files.close_all(where::end_close);
    throw ProgramEnd{exit_status};
}

LoopEntry loop_back(Editor& editor) {
    EditorState& state = editor.state;
    state.default_input_name = state.output_name;
    const std::size_t dot = state.output_name.find('.');
    const std::string extension =
        dot == std::string::npos ? std::string() : state.output_name.substr(dot + 1);
    state.ext_number = at_location(where::loop_extension, [&] { return number_value(extension); });
    if (state.ext_number > 997) {
        // The next proposal will be 999 or more.
        editor.console.tone(3000, 2);
        editor.console.tone(1000, 2);
    }
    editor.console.locate(std::nullopt, 1);
    return LoopEntry::NextPass;
}

}  // namespace vorn
