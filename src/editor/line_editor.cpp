#include "editor/line_editor.h"

#include <algorithm>
#include <string>

#include "editor/viewer.h"
#include "foundation/prompt.h"
#include "foundation/screen.h"

namespace vorn {

namespace {

constexpr int default_limit = 40;
constexpr std::string_view lookup_default_name = "VORNLOOK.UP";

// Where the last drawing of the field put the first character of the answer: right after
// the opening quote, or at column 1 of the next row when the answer did not fit on the rest
// of the field row.
struct AnswerPlace {
    int row = 0;
    int col = 0;
};

class Field {
  public:
    explicit Field(Editor& editor)
        : editor_(editor), row_(editor.console.cursor_row()), col_(editor.console.cursor_col()) {}

    int row() const { return row_; }

    void draw_empty() {
        Console& console = editor_.console;
        console.locate(row_, col_, false);
        console.print_text("\"");
        console.print_text("\"");
        place_ = {row_, col_ + 1};
    }

    void redraw(const std::string& answer) {
        Console& console = editor_.console;
        console.locate(row_, col_, false);
        console.print_text("\"");
        const AnswerPlace place = answer_place(answer.size());
        if (after_quote(place_) && !after_quote(place) && col_ < Screen::cols) {
            // The answer moves to the next row: the opening quote stays alone on its row.
            console.print_text(std::string(static_cast<std::size_t>(Screen::cols - col_), ' '));
            console.locate(row_, col_, false);
            console.print_text("\"");
        }
        place_ = place;
        console.print_text(answer);
        console.print_text("\"");
    }

    // The answer has just lost its last character (new_length left). Clears what the
    // shorter drawing will not cover, before the field is drawn again.
    void erase_after_shortening(std::size_t new_length) {
        Console& console = editor_.console;
        if (after_quote(place_)) {
            // The last remaining character, the removed one and the old closing quote.
            console.locate(row_, col_ + static_cast<int>(new_length), false);
            console.print_text("   ");
            return;
        }
        // The answer ran past the end of the field row and was drawn on the row below:
        // blank it there with its closing quote, so no stale character is left behind.
        const std::size_t room = static_cast<std::size_t>(81 - place_.col);
        const std::size_t blanks = std::min(new_length + 2, room);
        console.locate(place_.row, place_.col, false);
        console.print_text(std::string(blanks, ' '));
    }

  private:
    bool after_quote(const AnswerPlace& place) const {
        return place.row == row_ && place.col == col_ + 1;
    }
    // The console starts a text that does not fit in the rest of the row on the next row;
    // from row 24 on, that row is row 24 again after the scroll.
    AnswerPlace answer_place(std::size_t length) const {
        const Console& console = editor_.console;
        const int r = console.cursor_row();
        const int c = console.cursor_col();
        const auto left = static_cast<std::size_t>(Screen::cols + 1 - c);
        if (length > 0 && c != 1 && length > left)
            return {r >= Screen::scrolling_rows ? Screen::scrolling_rows : r + 1, 1};
        return {r, c};
    }

    Editor& editor_;
    int row_;
    int col_;
    AnswerPlace place_;
};

}  // namespace

void show_please_wait(Editor& editor) {
    editor.console.locate(4, 34);
    normal_colors(editor);
    editor.console.print_text(" Please wait... ");
}

namespace {

// The keys that show another record while the field waits (the field stays where it is,
// below the record's rows); false for any other key.
bool browse(Editor& editor, const KeyCode& key, int field_row) {
    Console& console = editor.console;
    EditorState& state = editor.state;
    if (key.is_ext(scan::alt_j)) {
        console.locate(field_row + 1, 1);
        state.record_number = prompt_number(console, "Jump to what Record Number? ",
                                            {.question_mark = true, .end_line = true});
        console.locate(field_row + 1, 1);
        console.print_text(std::string(60, ' '));
        show_please_wait(editor);
        if (state.record_number < 1) state.record_number = 1;
    } else if (key.is_ext(scan::down)) {
        show_please_wait(editor);
        state.record_number += 1;
    } else if (key.is_ext(scan::home)) {
        show_please_wait(editor);
        state.record_number = 1;
    } else if (key.is_ext(scan::up)) {
        show_please_wait(editor);
        state.record_number -= 1;
        if (state.record_number < 1) {
            console.tone(100, 1);
            state.record_number = 1;
        }
    } else {
        return false;
    }
    seek_and_redraw(editor);
    return true;
}

}  // namespace

void edit_line(Editor& editor) {
    Console& console = editor.console;
    EditorState& state = editor.state;

    Field field(editor);
    std::string answer;
    if (state.edit_max < 1) state.edit_max = default_limit;
    field.draw_empty();

    while (true) {
        const KeyCode key = console.wait_key();

        if (key.is_ext(scan::alt_f)) {
            answer = lookup_default_name;  // whatever the limit
            field.redraw(answer);
            continue;
        }
        if (browse(editor, key, field.row())) continue;
        if (key.is_char(key::ctrl_f)) {
            answer = state.search_data;  // whatever the limit
            field.redraw(answer);
            continue;
        }
        if (key.kind == KeyCode::Kind::Char && key.code >= 32) {
            if (static_cast<Number>(answer.size()) < state.edit_max) {
                answer.push_back(static_cast<char>(key.code));
            } else {
                console.tone(100, 1);
            }
            field.redraw(answer);
            continue;
        }

        if (key.is_char(key::enter)) {
            if (state.edit_required_length > 0 &&
                state.edit_required_length != static_cast<Number>(answer.size())) {
                console.tone(1000, 1);
                continue;
            }
            break;
        }
        if (key.is_char(key::backspace) || key.is_ext(scan::left)) {
            if (answer.empty()) continue;
            answer.pop_back();
            field.erase_after_shortening(answer.size());
            field.redraw(answer);
            continue;
        }
        if (key.is_char(key::esc)) {
            answer.clear();
            state.operation = OperationKind::Escape;
            break;  // the last drawing of the field stays
        }
    }

    state.edit_result = answer;
    state.edit_max = 0;
    console.locate(std::nullopt, 1);
}

}  // namespace vorn
