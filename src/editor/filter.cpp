#include "editor/filter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <span>
#include <string>

#include "editor/editor_loop.h"
#include "editor/line_editor.h"
#include "editor/menu.h"
#include "engine/pass.h"
#include "engine/record_filter.h"
#include "foundation/failure.h"
#include "foundation/file_names.h"
#include "foundation/glyphs.h"
#include "foundation/number.h"
#include "foundation/prompt.h"
#include "foundation/record_file.h"
#include "foundation/screen.h"

namespace vorn {

namespace {

constexpr char with_data = glyph::small_square;
constexpr char without_data = glyph::middle_dot;
constexpr char quote = '"';

// One symbol per record, handed to the console a row at a time: a run that exactly fills
// the rest of a row prints as the same symbols one by one would, at a fraction of the cost.
// Nothing else prints while the records are split, so the room left in the row is known
// from one print to the next.
//
// The rows are held back until many have filled (or a stretch of the input has gone by, so
// that the screen keeps up with long records). Of the rows handed over together, those that
// the last `Screen::scrolling_rows` whole rows after them scroll off the screen are told to
// the device alone, each as its own row: the grid ends exactly as if they had been printed,
// and a device that writes text (a batch run) writes every row as before.
class SymbolRows {
  public:
    SymbolRows(Console& console, const RecordFile& input) : console_(console), input_(input) {
        start();
    }
    void add(char symbol) {
        *next_++ = symbol;
        if (next_ == row_end_) [[unlikely]]
            rows_filled();
    }
    // The symbols of `count` records, bit i of `held` for record i, as add would put them one
    // by one: eight at a time from a table, a row's end passed among them caught up after
    // them (the pending symbols have room for eight past the last row).
    void add_all(std::span<const std::uint64_t> held, std::uint64_t count) {
        static constexpr auto eights = [] {
            std::array<std::array<char, 8>, 256> table{};
            for (unsigned bits = 0; bits < 256; ++bits)
                for (unsigned k = 0; k < 8; ++k)
                    table[bits][k] = (bits >> k & 1) != 0 ? with_data : without_data;
            return table;
        }();
        std::uint64_t i = 0;
        for (; count - i >= 8; i += 8) {
            std::memcpy(next_, eights[(held[i / 64] >> (i % 64)) & 0xff].data(), 8);
            next_ += 8;
            if (next_ >= row_end_) [[unlikely]]
                rows_filled();
        }
        for (; i < count; ++i) add((held[i / 64] >> (i % 64) & 1) != 0 ? with_data : without_data);
    }
    void flush() {
        const char* from = pending_;
        const char* const end = next_;
        if (from == end) return;
        const auto print = [&](std::size_t length) {
            console_.print_text(std::string_view(from, length));
            from += length;
        };
        constexpr auto cols = static_cast<std::size_t>(Screen::cols);
        print(std::min(room_, static_cast<std::size_t>(end - from)));
        const auto rows = static_cast<std::size_t>(end - from) / cols;
        if (rows > Screen::scrolling_rows) {
            for (std::size_t k = rows - Screen::scrolling_rows; k > 0; --k, from += cols)
                console_.device().text_written(std::string_view(from, cols), true);
        }
        while (from != end) print(std::min(cols, static_cast<std::size_t>(end - from)));
        start();
    }

  private:
    static constexpr std::size_t held_rows = 960;
    static constexpr std::uint64_t held_bytes = std::uint64_t{4} << 20;
    static constexpr std::size_t pending_room = held_rows * Screen::cols;

    void start() {
        room_ = static_cast<std::size_t>(std::max(1, Screen::cols + 1 - console_.cursor_col()));
        next_ = pending_;
        row_end_ = pending_ + room_;
        shown_at_ = input_.bytes_taken();
    }
    // The rows up to the symbol last added are filled: the next ones begin, or all of them
    // are handed over, the symbols past the last whole row first in the next rows.
    [[gnu::noinline]] void rows_filled() {
        while (next_ >= row_end_) {
            if (row_end_ + Screen::cols > pending_ + pending_room ||
                input_.bytes_taken() - shown_at_ >= held_bytes) {
                char carried[8];
                const auto over = static_cast<std::size_t>(next_ - row_end_);
                std::memcpy(carried, row_end_, over);
                next_ = row_end_;
                flush();
                std::memcpy(next_, carried, over);
                next_ += over;
            } else {
                row_end_ += Screen::cols;
            }
        }
    }

    Console& console_;
    const RecordFile& input_;
    char pending_[pending_room + 8];
    char* next_ = pending_;
    char* row_end_ = pending_;  // where the row being filled ends
    std::size_t room_ = 1;      // of the first row, when the rows were last handed over
    std::uint64_t shown_at_ = 0;
};

void print_quoted(Console& console, std::string_view text) {
    console.print_text(std::string_view(&quote, 1));
    console.print_text(text);
    console.print_text(std::string_view(&quote, 1));
}

// The report's lines for one of the two files; a file that got no record goes, unless an
// earlier Filter left records in it.
void report_empty_file(Editor& editor, const std::string& name, bool held_records, int where) {
    Console& console = editor.console;
    console.print_text("The file: ");
    print_quoted(console, name);
    // Only a file this Filter made goes; one that was there before stays as it was.
    if (held_records || !editor.files.delete_created(name, where)) {
        console.print_line(" got NO records this time.");
        console.print_line(" It keeps the records it had before.");
        return;
    }
    console.print_line(" was deleted for you.");
    console.print_line(" It had NO records in it.");
}

// The questions; false when the choice was abandoned with Esc.
bool ask_questions(Editor& editor) {
    EditorState& st = editor.state;
    Console& console = editor.console;

    console.print_text("Look for what DATA? (Enter your answer here) ");
    st.edit_max = 0;
    edit_line(editor);
    st.filter_data = st.edit_result;
    editor.files.close_all(where::filter_close_output);
    editor.files.delete_created(st.output_name, where::filter_delete_output);
    if (st.operation != OperationKind::Filter) return false;

    console.print_line();
    console.print_text("In a ");
    reverse_colors(editor);
    console.print_text("S");
    normal_colors(editor);
    console.print_text("pecific position or ");
    reverse_colors(editor);
    console.print_text("A");
    normal_colors(editor);
    console.print_text("nywhere in record? (s/A) ");
    st.edit_max = 0;
    edit_line(editor);
    st.filter_specific = (st.edit_result == "S" || st.edit_result == "s") ? 1 : 0;
    if (st.operation != OperationKind::Filter) return false;

    for (;;) {
        console.print_line();
        st.start_position = prompt_number(console, "     Start at what byte position....",
                                          PromptOptions{.question_mark = true, .end_line = false});
        if (st.start_position == 0) {
            console.print_line();
            console.print_line("ended....");
            end_program(editor);
        }
        if (st.filter_specific == 1) {
            st.end_position = st.start_position + static_cast<Number>(st.filter_data.size()) - 1;
            return true;
        }
        st.end_position = prompt_number(console, "   ....To what byte position ",
                                        PromptOptions{.question_mark = true, .end_line = true});
        if (st.end_position == 0) quit_without_output(editor);
        if (!filter_range_allowed(st.start_position, st.end_position, st.record_size)) {
            console.print_line("Impossible!");
            console.tone(1000, 1);
            continue;
        }
        return true;
    }
}

}  // namespace

FilterSplit split_records(Editor& editor) {
    EditorState& st = editor.state;
    Console& console = editor.console;
    RecordFiles& files = editor.files;

    RecordFile& input = files.open_read(st.input_name, where::filter_open_input);
    const std::string prefix = derive_prefix(st.output_name).prefix;
    st.met_name = prefix + "MET";
    st.fal_name = prefix + "FAL";
    st.met_count = 0;
    st.fal_count = 0;
    RecordFile& met = files.open_append(st.met_name, where::filter_open_met);
    RecordFile& fal = files.open_append(st.fal_name, where::filter_open_fal);
    FilterSplit split;
    split.met_held = met.length() > 0;
    split.fal_held = fal.length() > 0;

    console.print_line();
    console.print_text("The symbol, ");
    print_quoted(console, std::string_view(&without_data, 1));
    console.print_line(", will indicate records without your data.");
    console.print_line();
    console.print_text("The symbol, ");
    print_quoted(console, std::string_view(&with_data, 1));
    console.print_line(", will indicate records WITH your data.");
    pause(editor);
    pause(editor);

    // Whole counters beside the state's Numbers, which stop counting at 16,777,216; the
    // Numbers get them however the split ends.
    struct Counts {
        EditorState& st;
        FilterCounts counts;
        ~Counts() {
            st.met_count = static_cast<Number>(counts.met);
            st.fal_count = static_cast<Number>(counts.fal);
        }
    } counts{st, {}};
    const RecordFilter filter(st.filter_data, st.filter_specific == 1, st.start_position,
                              st.end_position);
    SymbolRows symbols(console, input);
    // Each record's symbol, and a block's all at once.
    struct Heard {
        SymbolRows& symbols;
        void operator()(bool held) const { symbols.add(held ? with_data : without_data); }
        void operator()(std::span<const std::uint64_t> held, std::uint64_t count) const {
            symbols.add_all(held, count);
        }
    };
    try {
        filter_pass(input, met, fal, Chain({}), filter,
                    {where::filter_read, where::filter_write_met, where::filter_write_fal},
                    counts.counts, Heard{symbols});
    } catch (...) {
        symbols.flush();
        throw;
    }
    split.met_records = counts.counts.met;
    split.fal_records = counts.counts.fal;
    symbols.flush();
    console.print_line("Finished");
    files.close_all(where::filter_close_all);
    pause(editor);
    pause(editor);
    return split;
}

void report_split(Editor& editor, const FilterSplit& split) {
    EditorState& st = editor.state;
    Console& console = editor.console;
    console.clear_screen();
    console.print_text("The file: ");
    print_quoted(console, st.input_name);
    console.print_text(" was tested for DATA: ");
    print_quoted(console, st.filter_data);
    console.print_line();
    console.print_text("The DATA was to be ");
    console.print_text(st.filter_specific == 1 ? "in the position," : "anywhere between");
    console.print_text(" bytes");
    console.print_text(format_number(st.start_position));
    console.print_text("to");
    console.print_text(format_number(st.end_position));
    console.print_line();

    if (split.met_records > 0) {
        console.print_text("There were");
        console.print_text(format_number(st.met_count));
        console.print_line("records found.");
        console.print_text("They are in file: ");
        print_quoted(console, st.met_name);
        console.print_line();
    } else {
        report_empty_file(editor, st.met_name, split.met_held, where::filter_delete_met);
    }
    console.print_line();
    if (split.fal_records > 0) {
        console.print_text("The file: ");
        print_quoted(console, st.fal_name);
        console.print_line(" contains the rest of the records.");
        console.print_text(" and it has");
        console.print_text(format_number(st.fal_count));
        console.print_line("records in it.");
    } else {
        report_empty_file(editor, st.fal_name, split.fal_held, where::filter_delete_fal);
    }
    console.print_line();
    console.print_text("Both files have a total of");
    console.print_text(format_number(static_cast<Number>(split.met_records + split.fal_records)));
    console.print_line("records.");
    console.print_line();
    end_program(editor);
}

LoopEntry run_filter(Editor& editor) {
    if (!ask_questions(editor)) return reject_choice(editor);
    report_split(editor, split_records(editor));
}

}  // namespace vorn
