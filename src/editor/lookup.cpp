#include "editor/lookup.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "editor/editor_loop.h"
#include "editor/transform.h"
#include "foundation/failure.h"
#include "foundation/number.h"

namespace vorn {

namespace {

// Places of this room that the recovery handler does not tell apart.
constexpr int where_close_lookup = 2200;
constexpr int where_stop_load = 2210;

// The largest table the command line can ask for.
constexpr int largest_capacity = 1000;

bool is_comment(const std::string& item) {
    return item.compare(0, 3, "REM") == 0 || item.compare(0, 3, "rem") == 0;
}

void skip_blanks_after_quote(RecordFile& file) {
    while (auto b = file.peek_byte()) {
        if (*b != ' ' && *b != 0) break;
        file.next_byte();
    }
}

// A carriage return ends an item together with one line feed after it.
void take_line_feed(RecordFile& file) {
    if (auto b = file.peek_byte(); b && *b == '\n') file.next_byte();
}

// The common end of both refusals: nothing is written to the output, so it goes.
[[noreturn]] void stop_load(Editor& editor) {
    editor.files.close_all(where_stop_load);
    if (editor.files.exists(editor.state.output_name))
        editor.files.delete_file(editor.state.output_name, where_stop_load);
    editor.console.tone(1000, 1);
    end_program(editor);
}

[[noreturn]] void refuse_unequal_pair(Editor& editor, std::size_t pair) {
    Console& console = editor.console;
    console.print_text("Lengths of the two parts in: ");
    console.print_text(editor.state.search_data);
    console.print_line(" are not equal.");
    console.print_line();
    console.print_text("They must be.  Check item number#");
    console.print_text(format_number(static_cast<Number>(pair)));
    console.print_line(", Ending program.");
    stop_load(editor);
}

// The lists were made once at the start for the capacity of the command line; a file with
// more pairs is refused rather than cut short, so no record is changed by half a table.
[[noreturn]] void refuse_too_many_pairs(Editor& editor, std::size_t capacity) {
    Console& console = editor.console;
    console.print_text("More pairs in: ");
    console.print_text(editor.state.search_data);
    console.print_line(" than the LOOKUP table holds.");
    console.print_line();
    console.print_text("It holds");
    console.print_text(format_number(static_cast<Number>(capacity)));
    if (capacity < static_cast<std::size_t>(largest_capacity))
        console.print_line("pairs; start VORN-SDF with /DIM1000 for up to 1000, Ending program.");
    else
        console.print_line("pairs at the most, Ending program.");
    stop_load(editor);
}

// A quick mix of the field's bytes, eight at a time.
inline std::uint64_t hash_of(std::string_view key) {
    std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ key.size();
    const char* p = key.data();
    std::size_t n = key.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDULL;
        h ^= h >> 32;
    }
    std::uint64_t w = 0;
    if (n >= 4) {  // two overlapping loads cover 4 to 7 bytes
        std::uint32_t a, b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        w = (static_cast<std::uint64_t>(b) << 32) | a;
    } else {
        for (std::size_t k = 0; k < n; ++k)
            w |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[k])) << (8 * k);
    }
    h = (h ^ w) * 0xC4CEB9FE1A85EC53ULL;
    return h ^ (h >> 29);
}

inline std::size_t slot_of(std::uint64_t hash, std::size_t mask) {
    return static_cast<std::size_t>(hash >> 32) & mask;
}

// The first eight bytes of an item, zero-padded.
inline std::uint64_t head_of(std::string_view key) {
    std::uint64_t w = 0;
    std::memcpy(&w, key.data(), std::min<std::size_t>(key.size(), 8));
    return w;
}

inline bool same_bytes(const char* a, const char* b, std::size_t n) {
    for (; n >= 8; a += 8, b += 8, n -= 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y) return false;
    }
    for (; n > 0; ++a, ++b, --n)
        if (*a != *b) return false;
    return true;
}

std::size_t usable_pairs(const LookupTable& lookup) {
    std::size_t lists = std::min(lookup.left_items.size(), lookup.right_items.size());
    if (lists == 0) return 0;
    Number count = lookup.pair_count;
    if (!(count > 0)) return 0;
    std::size_t pairs = static_cast<std::size_t>(count);
    return std::min(pairs, lists - 1);
}

}  // namespace

namespace {

// An item is a text of the program, at most 32,767 bytes: a file that never ends an item (a
// file of line feeds only, say) fails like a record too long instead of filling the memory.
constexpr std::size_t longest_item = 32767;

void take_into(std::string& item, std::uint8_t byte, int location) {
    if (item.size() == longest_item) throw RunFailure(code::illegal_function_call, location);
    item.push_back(static_cast<char>(byte));
}

std::string read_item(RecordFile& file, int location) {
    if (!file.peek_byte()) throw RunFailure(code::input_past_end, location);
    std::string item;

    bool after_line_feed = false;
    while (auto b = file.peek_byte()) {
        if (*b == '\n')
            after_line_feed = true;
        else if (*b == ' ' || *b == '\t')
            after_line_feed = false;
        else if (*b != 0)
            break;
        file.next_byte();
    }
    auto first = file.peek_byte();
    if (!first) return item;

    if (*first == '"') {
        file.next_byte();
        while (auto b = file.next_byte()) {
            if (*b == '"') break;
            if (*b != 0) take_into(item, *b, location);
        }
        skip_blanks_after_quote(file);
        if (auto b = file.peek_byte()) {
            if (*b == ',') {
                file.next_byte();
            } else if (*b == '\r') {
                file.next_byte();
                take_line_feed(file);
            }
        }
        return item;
    }

    while (auto b = file.next_byte()) {
        if (*b == ',') break;
        if (*b == '\r' && !after_line_feed) {
            take_line_feed(file);
            break;
        }
        if (*b == 0) continue;
        if (*b == '\n') {
            after_line_feed = true;
            continue;
        }
        after_line_feed = false;
        take_into(item, *b, location);
    }
    item.erase(item.find_last_not_of(' ') + 1);
    return item;
}

}  // namespace

std::string read_lookup_item(RecordFile& file, int location) {
    try {
        return read_item(file, location);
    } catch (RunFailure& failure) {
        // A read that fails on the device is a failure of this item, whatever the file says.
        failure.location = location;
        throw;
    }
}

LoopEntry load_lookup_table(Editor& editor) {
    EditorState& state = editor.state;
    LookupTable& lookup = editor.lookup;
    lookup.pair_index = 1;
    lookup.index.pairs = -1;
    state.use_lookup = 1;
    if (lookup.left_items.empty()) lookup.left_items.resize(1);
    if (lookup.right_items.empty()) lookup.right_items.resize(1);
    const std::size_t capacity = std::min(lookup.left_items.size(), lookup.right_items.size()) - 1;

    RecordFile& file = editor.files.open_read(state.search_data, where::lookup_open);
    std::size_t pair = 1;
    for (;;) {
        if (file.at_end()) {
            state.search_length = static_cast<Number>(lookup.right_items[pair - 1].size());
            lookup.pair_count = static_cast<Number>(pair - 1);
            editor.files.close(file, where_close_lookup);
            index_lookup_table(lookup);
            return run_transformation(editor);
        }
        std::string left = read_lookup_item(file, where::lookup_read_left);
        if (is_comment(left)) continue;
        // A comment beyond the last place costs nothing; only a pair needs room.
        if (pair > capacity) refuse_too_many_pairs(editor, capacity);
        lookup.left_items[pair] = std::move(left);
        lookup.right_items[pair] = read_lookup_item(file, where::lookup_read_right);
        if (lookup.left_items[pair].size() != lookup.right_items[pair].size())
            refuse_unequal_pair(editor, pair);
        ++pair;
        lookup.pair_index = static_cast<Number>(pair);
    }
}

void index_lookup_table(LookupTable& lookup) {
    LookupTable::Index& index = lookup.index;
    const std::size_t pairs = usable_pairs(lookup);
    index.keys.clear();
    index.offsets.assign(1, 0);
    for (std::size_t k = 1; k <= pairs; ++k) {
        index.keys += lookup.left_items[k];
        index.offsets.push_back(static_cast<std::uint32_t>(index.keys.size()));
    }
    std::size_t slots = 16;
    while (slots < pairs * 2) slots *= 2;
    index.slots.assign(slots, {});
    const std::size_t mask = slots - 1;
    for (std::size_t k = 1; k <= pairs; ++k) {
        const std::string& left = lookup.left_items[k];
        // An empty field has no byte to replace: a pair with an empty LEFT item never matches.
        if (left.empty()) continue;
        for (std::size_t slot = slot_of(hash_of(left), mask);; slot = (slot + 1) & mask) {
            LookupTable::Index::Slot& entry = index.slots[slot];
            if (entry.pair == 0) {
                entry = {static_cast<std::int32_t>(k), static_cast<std::uint32_t>(left.size()),
                         head_of(left)};
                break;
            }
            if (lookup.left_items[static_cast<std::size_t>(entry.pair)] == left)
                break;  // the first pair with this LEFT item stays
        }
    }
    index.pairs = static_cast<std::int32_t>(pairs);
}

bool replace_by_lookup(const EditorState& state, const LookupTable& lookup, std::string& record) {
    const int start = round_to_integer(state.start_position);
    const int width = round_to_integer(state.search_length);
    if (start < 1 || width < 0) throw RunFailure(code::illegal_function_call, where::unknown);
    return replace_field(lookup, start, width, record);
}

bool replace_field(const LookupTable& lookup, int start, int width, std::string& record) {
    const std::size_t from = static_cast<std::size_t>(start) - 1;
    if (from >= record.size() || width == 0) return false;
    const std::size_t length = std::min(static_cast<std::size_t>(width), record.size() - from);
    const std::string_view field(record.data() + from, length);

    std::size_t match = 0;
    const LookupTable::Index& index = lookup.index;
    if (index.pairs >= 0 && !index.slots.empty() &&
        index.pairs == static_cast<std::int32_t>(lookup.pair_count)) {
        const std::size_t mask = index.slots.size() - 1;
        const std::uint64_t head = head_of(field);
        for (std::size_t slot = slot_of(hash_of(field), mask);; slot = (slot + 1) & mask) {
            const LookupTable::Index::Slot& entry = index.slots[slot];
            if (entry.pair == 0) break;
            if (entry.length != length || entry.head != head) continue;
            const std::size_t k = static_cast<std::size_t>(entry.pair);
            if (length <= 8 || same_bytes(index.keys.data() + index.offsets[k - 1] + 8,
                                          field.data() + 8, length - 8)) {
                match = k;
                break;
            }
        }
    } else {
        const std::size_t pairs = usable_pairs(lookup);
        for (std::size_t k = 1; k <= pairs; ++k) {
            if (lookup.left_items[k] == field) {
                match = k;
                break;
            }
        }
    }
    if (match == 0) return false;
    const std::string& right = lookup.right_items[match];
    std::memcpy(record.data() + from, right.data(), std::min(length, right.size()));
    return true;
}

void apply_lookup(EditorState& state, const LookupTable& lookup, std::string& record) {
    if (replace_by_lookup(state, lookup, record)) state.changed_count += 1;
}

}  // namespace vorn
