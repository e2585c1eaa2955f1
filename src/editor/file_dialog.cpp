#include "editor/file_dialog.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "editor/editor_loop.h"
#include "editor/title.h"
#include "foundation/glyphs.h"
#include "foundation/number.h"
#include "foundation/prompt.h"

namespace vorn {

namespace {

// The two lines beside the title on rows 2 and 3 (at most 30 characters each). Their words
// stand from column 61 on, clear of the 60 columns of row 2 that are blanked with the hint.
constexpr std::string_view credit_row_2 = "          Columns made simple";
constexpr std::string_view credit_row_3 = "          by the VORN authors";
static_assert(credit_row_2.size() <= 30 && credit_row_3.size() <= 30);

constexpr int smallest_input = 80;  // bytes; a shorter input is offered for deletion

// The (up to) four characters from the first dot on.
std::string extension_shown(const std::string& name) {
    return name.substr(name.find('.'), 4);
}

// The number the text after the first dot begins with; 0 when it does not begin with one.
Number extension_value(const std::string& name) {
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos) return 0;
    return number_value(std::string_view(name).substr(dot + 1));
}

}  // namespace

const std::string& input_placeholder() {
    static const std::string placeholder(12, glyph::medium_shade);
    return placeholder;
}

namespace {

void show_heading(Console& console, const EditorState& state) {
    console.locate(1, 50);
    print_spaced_name(console);
    console.print_text("  Version ");
    console.print_line(state.version_text);
    console.locate(2, 51);
    console.print_text(credit_row_2);
    console.locate(3, 51);
    console.print_text(credit_row_3);
}

// The input, with the default shown where the answer is typed; the answer as typed.
std::string ask_input(Editor& editor, bool have_default) {
    Console& console = editor.console;
    EditorState& state = editor.state;
    console.locate(1, 1);
    console.print_text("Enter filename to be CUT  : ");
    console.print_line(state.default_input_name);
    if (have_default) {
        console.locate(2, 1);
        console.print_text("{press ENTER to accept answer to be to: ");
        console.print_text(state.default_input_name);
        console.print_line("}");
        state.hint_shown = 1;
    }
    console.locate(1, 29);
    return prompt_line(console, "");
}

// ENTER alone with nothing to accept.
LoopEntry no_input_named(Editor& editor) {
    Console& console = editor.console;
    if (editor.state.first_pass == 1) {
        console.locate(12, 11);
        console.print_line("There is a VORN-SDF.DOC file to help you use this program.");
        end_program(editor);
    }
    // No pass has been completed yet, so there is nothing to accept: say so and start
    // afresh, where ENTER alone ends the program as on the first dialog.
    console.locate(12, 11);
    console.print_line("Type the name of a file to be CUT; ENTER alone ends VORN-SDF.");
    console.tone(1000, 1);
    pause(editor);
    return LoopEntry::FreshRestart;
}

// A typed input name: the family of the fresh start taken from it, and an extension it must
// have. Gives FreshRestart when the extension is missing.
std::optional<LoopEntry> check_input_extension(Editor& editor, std::string& answer) {
    Console& console = editor.console;
    EditorState& state = editor.state;
    if (state.first_pass == 1) {
        const std::size_t dot = answer.find('.');
        state.input_prefix = dot == std::string::npos ? std::string() : answer.substr(0, dot + 1);
    }
    const std::size_t dot = answer.find('.');
    if (dot == std::string::npos) {
        answer += ".???";
    } else if (dot + 1 == answer.size()) {
        answer += "???";
    } else {
        return std::nullopt;
    }
    state.ext_number = 0;
    console.print_text("Check the Extension:  ");
    console.print_line(extension_shown(answer));
    console.print_line();
    console.print_line(
        "It should be 1,2,3,...998 to use VORN-SDF's EXTension auto-numbering "
        "feature.");
    console.tone(999, 1);
    pause(editor);
    return LoopEntry::FreshRestart;
}

// Opens the input; one too short is offered for deletion (Restart when deleted, else
// FreshRestart). A pass reads its input again for the viewer, for browsing and for the pass
// itself, which a pipe or a device cannot give: such a name is refused at once, without
// waiting for a writer, and is neither taken as short nor deleted.
std::optional<LoopEntry> open_input(Editor& editor) {
    Console& console = editor.console;
    RecordFiles& files = editor.files;
    EditorState& state = editor.state;
    const bool special = files.is_special_file(state.input_name);
    RecordFile* const input =
        special ? nullptr : &files.open_read(state.input_name, where::dialog_open_input);
    if (special || !input->is_regular()) {
        files.close_all(where::dialog_close_not_plain);
        console.locate(12, 11);
        console.print_line("The file to be CUT must be a plain file: it is read more than once.");
        console.tone(1500, 1);
        pause(editor);
        return LoopEntry::FreshRestart;
    }
    state.file_length = static_cast<Number>(input->length());
    if (!(state.file_length < smallest_input)) return std::nullopt;
    console.print_text("Length of File: ");
    console.print_text(state.input_name);
    console.print_text(" is only");
    console.print_text(format_number(state.file_length));
    console.print_line("byte(s).");
    console.tone(3000, 1);
    pause(editor);
    // Only a regular file of its own is offered for deletion, never a link to one.
    if (!files.is_plain_file(state.input_name)) return LoopEntry::FreshRestart;
    console.print_text("Delete it? (y/N)");
    const std::string reply = prompt_line(console, " ");
    if (!reply.empty() && (reply[0] == 'y' || reply[0] == 'Y')) {
        files.close_all(where::dialog_short_close);
        files.delete_file(state.input_name, where::dialog_short_delete);
        return LoopEntry::Restart;
    }
    return LoopEntry::FreshRestart;
}

// The proposal: one more than the extension of the output last accepted, in the family of
// the name typed at the fresh start; then the question, whose answer replaces it.
void ask_output(Editor& editor) {
    Console& console = editor.console;
    EditorState& state = editor.state;
    if (state.ext_number > 0) {
        state.ext_number = state.ext_number + 1;
        state.output_name = state.input_prefix + number_text(state.ext_number).substr(1);
    }
    if (state.ext_number > 999) {
        console.print_line("VORN-SDF cannot make an EXTension for you greater than 999.");
        console.print_line("You must supply new name to use ");
        state.ext_over = 1;
    }
    console.locate(2, 1);
    console.print_text("Enter filename to be made : ");
    console.print_line(state.output_name);
    console.locate(3, 1);
    console.print_text("(Use a number for the EXT)  ");
    console.locate(2, 29);
    const std::string output_answer = prompt_line(console, "");
    if (!output_answer.empty()) state.output_name = output_answer;
    state.first_pass = 0;
}

// The output name: there must be one, and its extension numbers the next pass. Gives
// FreshRestart without a name; ends the program when the extensions have run out.
std::optional<LoopEntry> check_output_name(Editor& editor) {
    Console& console = editor.console;
    EditorState& state = editor.state;
    if (state.output_name.empty()) {
        console.locate(12, 11);
        console.print_line("You must give a Filename to be made to hold your changes.");
        console.tone(1000, 1);
        pause(editor);
        return LoopEntry::FreshRestart;
    }
    if (state.output_name.find('.') == std::string::npos) state.output_name += ".";
    state.ext_number = at_location(where::dialog_output_extension,
                                   [&] { return extension_value(state.output_name); });
    if (state.ext_number == 0) {
        // Accepted all the same: only the numbering of later passes suffers.
        console.print_text("Please check the Extension: ");
        console.print_line(extension_shown(state.output_name));
        console.print_line();
        console.print_line(
            "It should be 2,3...998,999 to use VORN-SDF's EXTension auto-numbering feature.");
        console.tone(999, 1);
        pause(editor);
        pause(editor);
    }
    if (state.ext_over == 1 && state.ext_number > 999) {
        editor.files.close_all(where::dialog_ending_close);
        console.print_line(
            "...ending VORN-SDF until you invent new extensions to use.  You may want to     "
            "RENAME some of them to ALPHABET extensions, such as .AAA, or .BBB");
        end_program(editor, status::refused);
    }
    return std::nullopt;
}

// The probe: the output must not exist yet, since nothing is ever written into an existing
// file. Its absence (file not found) is the way on to the viewer; an output that is there
// ends the program.
[[noreturn]] void probe_output(Editor& editor) {
    Console& console = editor.console;
    EditorState& state = editor.state;
    // Anything under the name counts (a link to nowhere, a pipe, a device); it is looked at
    // without being opened, so the probe never waits.
    editor.files.probe(state.output_name, where::dialog_probe_output);
    editor.files.close_all(where::dialog_existing_close);
    console.tone(1000, 1);
    console.print_line();
    console.print_line();
    console.print_text("You ALREADY HAVE a file: ");
    console.print_line(state.output_name);
    console.print_line();
    console.print_text("All records that would have been changed in: ");
    console.print_line(state.input_name);
    console.print_text("would have been APPENDED to: ");
    console.print_line(state.output_name);
    console.print_line();
    console.print_line("No Action taken!");
    console.print_line();
    end_program(editor, status::refused);
}

}  // namespace

LoopEntry file_dialog(Editor& editor) {
    EditorState& state = editor.state;
    show_heading(editor.console, state);

    const bool have_default = state.default_input_name != input_placeholder();
    std::string answer = ask_input(editor, have_default);
    if (answer.empty() && !have_default) return no_input_named(editor);
    editor.files.close_all(where::dialog_close_left_open);
    if (!answer.empty()) {
        if (const auto next = check_input_extension(editor, answer)) return *next;
    }
    if (state.hint_shown == 1) {
        editor.console.locate(2, 1);
        editor.console.print_text(std::string(60, ' '));
        state.hint_shown = 0;
    }
    state.input_name = answer.empty() ? state.default_input_name : answer;
    if (const auto next = open_input(editor)) return *next;

    ask_output(editor);
    if (const auto next = check_output_name(editor)) return *next;
    probe_output(editor);
}

}  // namespace vorn
