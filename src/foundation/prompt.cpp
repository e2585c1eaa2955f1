/*
 * Asks a question on the console and repeats it until the answer can be used. Each public function
 * gives ask() a lambda that judges the answer and stores the result in the function's own
 * variable. ask() takes the answer as a whole line where the device reads lines, else key by key;
 * both ways feed an Answer, which holds the text and the cursor and, only when typing, redraws the
 * grid. Every cell is worked out from the answer's starting row and column, so scrolling has to
 * move that starting row too.
 */
#include "foundation/prompt.h"

#include <algorithm>
#include <optional>

#include "foundation/failure.h"

namespace vorn {

namespace {

constexpr std::size_t longest_answer = 255;

// Only ASCII letters and digits count; any other byte separates words for Ctrl+Left and
// Ctrl+Right.
bool in_word(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The answer being typed, and its drawing on the grid from where the prompt text ended.
class Answer {
  public:
    // Drawn on the console's grid when `draw`; otherwise kept in memory only.
    Answer(Console& console, bool draw) : console_(console), draw_(draw) {
        if (!draw_) return;
        Screen& screen = console_.screen();
        // Settled before the cursor is read: this position is the anchor from which every later
        // cell is counted.
        screen.settle();
        row_ = screen.cursor_row();
        col_ = screen.cursor_col();
        was_visible_ = screen.cursor_visible();
        console_.locate(std::nullopt, std::nullopt, true);
    }
    ~Answer() {
        if (draw_) console_.screen().locate(std::nullopt, std::nullopt, was_visible_);
    }
    // A copy would set the cursor's visibility back a second time, while the first answer may
    // still be in use.
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;

    // Handles one key; true when it was ENTER.
    bool key(KeyCode key);
    // Leaves the cursor at the end of the answer, as writing it would have left it.
    void finish();
    const std::string& text() const { return text_; }

  private:
    // On the bottom row the cells left count the starting one: begun three columns before the
    // last, the answer holds four characters.
    std::size_t limit() const {
        // Row 25 never scrolls: an answer begun there ends with it.
        return row_ == Screen::rows ? std::min<std::size_t>(longest_answer, Screen::cols - col_ + 1)
                                    : longest_answer;
    }
    // Cells counted from 0 at the top left, row after row, so an answer runs on from the last
    // column into the next row.
    int offset(std::size_t index) const {
        return (row_ - 1) * Screen::cols + (col_ - 1) + static_cast<int>(index);
    }
    int row_of(std::size_t index) const { return offset(index) / Screen::cols + 1; }
    int col_of(std::size_t index) const { return offset(index) % Screen::cols + 1; }

    bool put(unsigned char c);  // false (and a beep) when the answer is full
    bool char_key(unsigned char c);
    void extended_key(std::uint8_t code);
    // Scrolls rows 1 to 24 up until the cell of `index` is on the grid above row 25.
    void make_room(std::size_t index);
    void move_to(std::size_t pos);
    void changed_from(std::size_t index);
    void beep() {
        if (draw_) console_.beep();
    }

    Console& console_;
    bool draw_;
    int row_ = 1, col_ = 1;  // where the answer starts
    bool was_visible_ = true;
    std::string text_;
    std::size_t pos_ = 0;    // the cursor, 0 to the length
    // Kept apart from the text's length, so that a redraw knows how many old cells to blank.
    std::size_t shown_ = 0;  // how many characters the grid holds
    // When set, typed characters push the rest along instead of replacing it. Moving the cursor,
    // Ctrl+End, Esc and ENTER turn it off; deleting does not.
    bool insert_ = false;
};

bool Answer::put(unsigned char c) {
    // The limit matters only where the text grows: in a full answer, characters can still be
    // overwritten.
    if (insert_ || pos_ == text_.size()) {
        if (text_.size() >= limit()) {
            beep();
            return false;
        }
        text_.insert(pos_, 1, static_cast<char>(c));
    } else {
        text_[pos_] = static_cast<char>(c);
    }
    ++pos_;
    return true;
}

void Answer::make_room(std::size_t index) {
    if (row_ == Screen::rows) return;
    while (row_of(index) >= Screen::rows) {
        console_.locate(Screen::rows - 1, 1);
        console_.screen().line_end();
        // The text has moved up with the rows, so its start does too. With the start on row 24 and
        // `index` falling on row 25, one pass makes the start 23 and the cell lands on row 24.
        --row_;
    }
}

void Answer::move_to(std::size_t pos) {
    pos_ = pos;
    if (!draw_) return;
    if (row_ == Screen::rows) {
        // Past the last character of a full bottom row the cursor stays on its last cell.
        console_.locate(row_, std::min(col_ + static_cast<int>(pos_), Screen::cols));
        return;
    }
    make_room(pos_);
    console_.locate(row_of(pos_), col_of(pos_));
}

// Redraws the answer from `index` on and blanks what is left of a longer one.
void Answer::changed_from(std::size_t index) {
    if (!draw_) return;
    // Must come before any cell is worked out, since it may change row_.
    make_room(text_.size());  // the whole answer, and the cursor just past it
    if (index < std::max(text_.size(), shown_)) {
        console_.locate(row_of(index), col_of(index));
        std::string drawing = text_.substr(std::min(index, text_.size()));
        // Five characters left of eight shown, redrawn from index 3: two characters and 8 - 5 = 3
        // blanks cover cells 3 to 7.
        if (shown_ > text_.size()) drawing.append(shown_ - std::max(index, text_.size()), ' ');
        console_.print_flowing(drawing);
    }
    shown_ = text_.size();
    // Printing left the cursor behind the drawing; it goes back to its place in the text.
    move_to(pos_);
}

bool Answer::key(KeyCode key) {
    if (key.kind == KeyCode::Kind::Char) return char_key(static_cast<unsigned char>(key.code));
    if (key.kind == KeyCode::Kind::Extended) extended_key(key.code);
    // No extended key ends the answer, and a key of any other kind is ignored.
    return false;
}

// A typed character or a control key: true for ENTER, which ends the answer.
bool Answer::char_key(unsigned char c) {
    // put() advances pos_, so the redraw needs the position from before it.
    const std::size_t before = pos_;
    if (c >= 32) {
        if (put(c)) changed_from(before);
    } else if (c == key::enter) {
        insert_ = false;
        return true;
    } else if (c == key::backspace) {
        if (pos_ > 0) {
            text_.erase(--pos_, 1);
            changed_from(pos_);
        } else if (!text_.empty()) {
            // At the start there is nothing to the left, so the character under the cursor goes
            // instead.
            text_.erase(0, 1);
            changed_from(0);
        }
    } else if (c == key::tab) {
        // From position 3 five blanks reach 8; from 8 it takes eight more. They overwrite text
        // unless inserting, and stop where the answer is full.
        const std::size_t blanks = 8 - pos_ % 8;
        for (std::size_t i = 0; i < blanks && put(' '); ++i) {
        }
        changed_from(before);
    } else if (c == key::esc) {
        insert_ = false;
        text_.clear();
        pos_ = 0;
        changed_from(0);
    } else {
        beep();
    }
    return false;
}

// A cursor or editing key.
void Answer::extended_key(std::uint8_t code) {
    const std::size_t before = pos_;
    switch (code) {
        case scan::left:
            insert_ = false;
            move_to(pos_ > 0 ? pos_ - 1 : 0);
            break;
        case scan::right:
            insert_ = false;
            // Past the last character the key types a blank, so it lengthens the answer up to the
            // limit.
            if (pos_ < text_.size()) {
                move_to(pos_ + 1);
            } else if (put(' ')) {
                changed_from(before);
            }
            break;
        case scan::ctrl_left: {
            insert_ = false;
            // Over the separators first, then over the word: in "AB, CD" the cursor goes from 6 to
            // 4, then to 0.
            std::size_t i = pos_;
            while (i > 0 && !in_word(text_[i - 1])) --i;
            while (i > 0 && in_word(text_[i - 1])) --i;
            move_to(i);
            break;
        }
        case scan::ctrl_right: {
            insert_ = false;
            // The other way round, so it stops at the start of the next word, or at the end of the
            // text: in "AB, CD" from 0 to 4, then to 6.
            std::size_t i = pos_;
            while (i < text_.size() && in_word(text_[i])) ++i;
            while (i < text_.size() && !in_word(text_[i])) ++i;
            move_to(i);
            break;
        }
        case scan::home:
            insert_ = false;
            move_to(0);
            break;
        case scan::end:
            insert_ = false;
            move_to(text_.size());
            break;
        case scan::ctrl_end:
            insert_ = false;
            text_.erase(pos_);
            changed_from(pos_);
            break;
        case scan::del:
            if (pos_ < text_.size()) {
                text_.erase(pos_, 1);
                changed_from(pos_);
            }
            break;
        case scan::insert:
            insert_ = !insert_;
            break;
        default:  // Up, Down and every other extended key
            beep();
            break;
    }
}

void Answer::finish() {
    if (!draw_) return;
    if (text_.empty()) {
        console_.locate(row_, col_);
        return;
    }
    // The cursor may stand anywhere in the text. Printing the last character again lets
    // print_flowing itself decide where it ends up, also at the end of a row.
    const std::size_t last = text_.size() - 1;
    console_.locate(row_of(last), col_of(last));
    console_.print_flowing(text_.substr(last));
}

std::string type_answer(Console& console) {
    Answer answer(console, true);
    while (!answer.key(console.wait_key())) {
    }
    answer.finish();
    return answer.text();
}

// A whole line of input taken as the typed answer.
std::string read_answer(Console& console) {
    // Without drawing the start stays at row 1, so the full 255 characters apply; what exceeds
    // them is dropped without a beep.
    Answer answer(console, false);
    for (const unsigned char c : console.device().read_line()) {
        if (c == '\r' || c == '\n') break;
        // Other control characters are left out, so that an Esc or a backspace in the line cannot
        // edit the answer. A tab becomes blanks, as when typed.
        if (c >= 32 || c == key::tab) answer.key(KeyCode::character(c));
    }
    return answer.text();
}

// Both refused and overflow lead to the question being asked again; overflow only adds a message
// of its own.
enum class Verdict { accepted, refused, overflow };

// Asks until `interpret` accepts the answer.
template <class Interpret>
void ask(Console& console, std::string_view prompt, bool question_mark, bool end_line,
         Interpret interpret) {
    for (;;) {
        console.print_flowing(prompt);
        if (question_mark) console.print_flowing("? ");
        const std::string answer =
            console.device().reads_lines() ? read_answer(console) : type_answer(console);
        if (end_line) console.print_line();
        const Verdict verdict = interpret(answer);
        if (verdict == Verdict::accepted) return;
        console.print_line();
        if (verdict == Verdict::overflow) console.print_line("Overflow");
        console.print_line("Redo from start");
    }
}

bool only_blanks(std::string_view text) {
    // True for an empty text too; a tab is not a blank here, but answers hold none, as tabs have
    // become blanks.
    return text.find_first_not_of(' ') == std::string_view::npos;
}

}  // namespace

Number prompt_number(Console& console, std::string_view prompt, PromptOptions options) {
    Number value = 0;
    ask(console, prompt, options.question_mark, options.end_line, [&](const std::string& answer) {
        try {
            // An empty answer scans as 0 with nothing left over and is accepted. "12 " gives 12,
            // while "12X" stops at index 2 and is refused for the X.
            const ScanResult scanned = scan_number(answer);
            if (!only_blanks(std::string_view(answer).substr(scanned.next)))
                return Verdict::refused;
            value = scanned.value;
            return Verdict::accepted;
        } catch (const RunFailure& failure) {
            // A number too large, such as 1E99, is the user's to correct; any other failure passes
            // through to the caller.
            if (failure.code != code::overflow) throw;
            return Verdict::overflow;
        }
    });
    return value;
}

std::string prompt_word(Console& console, std::string_view prompt, PromptOptions options) {
    std::string word;
    ask(console, prompt, options.question_mark, options.end_line, [&](const std::string& answer) {
        const std::size_t start = answer.find_first_not_of(" \t\n");
        // Nothing but gaps is a valid answer: the empty word.
        if (start == std::string::npos) {
            word.clear();
            return Verdict::accepted;
        }
        if (answer[start] == '"') {
            // Between quotes, commas and outer blanks belong to the word. Without a closing quote
            // everything to the end is taken; after one, only blanks may follow.
            const std::size_t close = answer.find('"', start + 1);
            if (close != std::string::npos &&
                !only_blanks(std::string_view(answer).substr(close + 1)))
                return Verdict::refused;
            word = answer.substr(
                start + 1, close == std::string::npos ? std::string::npos : close - start - 1);
            return Verdict::accepted;
        }
        // Unquoted, a comma anywhere refuses the answer: AB,C is asked for again, "AB,C" in quotes
        // is not.
        if (answer.find(',', start) != std::string::npos) return Verdict::refused;
        word = answer.substr(start);
        // The word starts with a character that is no blank, so the search finds one and only
        // trailing blanks go.
        word.erase(word.find_last_not_of(' ') + 1);
        return Verdict::accepted;
    });
    return word;
}

std::string prompt_line(Console& console, std::string_view prompt) {
    std::string line;
    // Each answer is accepted as it stands, with its blanks, commas and quotes, so the question is
    // asked just once.
    ask(console, prompt, false, true, [&](const std::string& answer) {
        line = answer;
        return Verdict::accepted;
    });
    return line;
}

}  // namespace vorn
