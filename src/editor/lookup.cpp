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

// The first min(n, 8) bytes at p as one little-endian word, zero-padded. Built in registers
// from loads that stay inside the n bytes, so that no load has to wait for narrower stores.
inline std::uint64_t word_of(const char* p, std::size_t n) {
    if (n >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
    }
    if (n >= 4) {  // two overlapping loads cover 4 to 7 bytes
        std::uint32_t a, b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        return a | (static_cast<std::uint64_t>(b) << (8 * (n - 4)));
    }
    if (n == 0) return 0;
    const auto byte = [p](std::size_t i) {
        return static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    };
    return byte(0) | byte(n / 2) | byte(n - 1);
}

// The last step of the mix, on the word of the last bytes.
inline std::uint64_t hash_end(std::uint64_t h, std::uint64_t word) {
    h = (h ^ word) * 0xC4CEB9FE1A85EC53ULL;
    return h ^ (h >> 29);
}

// A quick mix of the field's bytes, eight at a time.
inline std::uint64_t hash_of(std::string_view key) {
    std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ key.size();
    const char* p = key.data();
    std::size_t n = key.size();
    for (; n >= 8; p += 8, n -= 8) {
        h = (h ^ word_of(p, 8)) * 0xFF51AFD7ED558CCDULL;
        h ^= h >> 32;
    }
    return hash_end(h, word_of(p, n));
}

// The same mix for an item of up to eight bytes, given as its word.
inline std::uint64_t hash_of_word(std::uint64_t word, std::size_t n) {
    const std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ n;
    if (n < 8) return hash_end(h, word);
    const std::uint64_t mixed = (h ^ word) * 0xFF51AFD7ED558CCDULL;
    return hash_end(mixed ^ (mixed >> 32), 0);
}

inline std::size_t bucket_of(std::uint64_t hash, std::size_t mask) {
    return static_cast<std::size_t>(hash >> 32) & mask;
}

// The first eight bytes of an item, zero-padded.
inline std::uint64_t head_of(std::string_view key) {
    return word_of(key.data(), key.size());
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

// `n` bytes from `source` to `to`, which may be the same place.
inline void copy_field(char* to, const char* source, std::size_t n) {
    if (n >= 4 && n <= 8) {  // two overlapping words, both read before either is written
        std::uint32_t a, b;
        std::memcpy(&a, source, 4);
        std::memcpy(&b, source + n - 4, 4);
        std::memcpy(to, &a, 4);
        std::memcpy(to + n - 4, &b, 4);
    } else {
        std::memmove(to, source, n);
    }
}

// The first n bytes (1 to 8) of a word, stored at p; every field of a pass has the same
// length, so the branches on it always go the same way.
inline void store_word(char* p, std::uint64_t w, std::size_t n) {
    if (n >= 4) {
        const auto low = static_cast<std::uint32_t>(w);
        const auto high = static_cast<std::uint32_t>(w >> (8 * (n - 4)));
        std::memcpy(p, &low, 4);
        std::memcpy(p + n - 4, &high, 4);
    } else {
        p[0] = static_cast<char>(w);
        p[n / 2] = static_cast<char>(w >> (8 * (n / 2)));
        p[n - 1] = static_cast<char>(w >> (8 * (n - 1)));
    }
}

struct ShortMatch {
    bool found;
    std::uint64_t word;  // what the matching pair leaves in the field
};

// The probe for a field of 1 to 8 bytes, given as its word: decided by its first bucket, in
// all but a full one, without a branch on the field's bytes.
inline ShortMatch probe_short(const LookupTable::Index& index, std::uint64_t head,
                              std::size_t length) {
    const std::size_t mask = index.buckets.size() - 1;
    for (std::size_t b = bucket_of(hash_of_word(head, length), mask);; b = (b + 1) & mask) {
        const LookupTable::Index::Bucket& bucket = index.buckets[b];
        const LookupTable::Index::Words& words = index.words[b];
        std::uint64_t found = 0, word = 0;
        for (int i = 0; i < 4; ++i) {
            // A free slot has length 0 and the field at least 1 byte: it is never the same.
            const std::uint64_t same = 0 - static_cast<std::uint64_t>((bucket.length[i] == length) &
                                                                      (bucket.head[i] == head));
            found |= same;
            word |= words.word[i] & same;
        }
        // Seldom false: a bucket is full only where five items or more share it.
        if (bucket.pair[3] == 0 || found != 0) return {found != 0, word};
    }
}

// The pair whose LEFT item equals the field (not empty), or 0.
std::size_t probe(const LookupTable::Index& index, std::string_view field) {
    const std::size_t mask = index.buckets.size() - 1;
    const std::size_t length = field.size();
    const std::uint64_t head = head_of(field);
    for (std::size_t b = bucket_of(hash_of(field), mask);; b = (b + 1) & mask) {
        const LookupTable::Index::Bucket& bucket = index.buckets[b];
        // A free slot has length 0 and the field at least 1 byte: it is never the same.
        std::uint32_t same[4];
        for (int i = 0; i < 4; ++i)
            same[i] = static_cast<std::uint32_t>(bucket.length[i] == length) &
                      static_cast<std::uint32_t>(bucket.head[i] == head);
        const bool open = bucket.pair[3] == 0;  // slots fill in order
        if (length > 8) {
            for (int i = 0; i < 4; ++i) {
                if (same[i] && same_bytes(index.keys.data() + index.offsets[bucket.pair[i] - 1] + 8,
                                          field.data() + 8, length - 8))
                    return static_cast<std::size_t>(bucket.pair[i]);
            }
        } else {
            // The first eight bytes decide: the match is taken without a branch.
            const std::uint32_t found =
                (static_cast<std::uint32_t>(bucket.pair[0]) & (0u - same[0])) |
                (static_cast<std::uint32_t>(bucket.pair[1]) & (0u - same[1])) |
                (static_cast<std::uint32_t>(bucket.pair[2]) & (0u - same[2])) |
                (static_cast<std::uint32_t>(bucket.pair[3]) & (0u - same[3]));
            // Seldom false: a bucket is full only where five items or more share it.
            if (open || found != 0) return found;
        }
        if (open) return 0;
    }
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
    index.replacements.clear();
    index.offsets.assign(1, 0);
    for (std::size_t k = 1; k <= pairs; ++k) {
        const std::string& left = lookup.left_items[k];
        const std::string& right = lookup.right_items[k];
        index.keys += left;
        const std::size_t n = std::min(left.size(), right.size());
        index.replacements.append(right, 0, n);
        index.replacements.append(left, n, std::string::npos);
        index.offsets.push_back(static_cast<std::uint32_t>(index.keys.size()));
    }
    // Four slots for every pair: a bucket is then seldom full, and a field that is no LEFT
    // item is told by its first bucket.
    std::size_t buckets = 4;
    while (buckets < pairs) buckets *= 2;
    index.buckets.assign(buckets, {});
    index.words.assign(buckets, {});
    const std::size_t mask = buckets - 1;
    for (std::size_t k = 1; k <= pairs; ++k) {
        const std::string& left = lookup.left_items[k];
        // An empty field has no byte to replace: a pair with an empty LEFT item never matches.
        if (left.empty()) continue;
        bool placed = false;
        for (std::size_t b = bucket_of(hash_of(left), mask); !placed; b = (b + 1) & mask) {
            LookupTable::Index::Bucket& bucket = index.buckets[b];
            for (int i = 0; i < 4 && !placed; ++i) {
                if (bucket.pair[i] == 0) {
                    bucket.pair[i] = static_cast<std::int32_t>(k);
                    bucket.length[i] = static_cast<std::uint32_t>(left.size());
                    bucket.head[i] = head_of(left);
                    index.words[b].word[i] =
                        word_of(index.replacements.data() + index.offsets[k - 1], left.size());
                    placed = true;
                } else if (lookup.left_items[static_cast<std::size_t>(bucket.pair[i])] == left) {
                    placed = true;  // the first pair with this LEFT item stays
                }
            }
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
    return replace_field_into(lookup, start, width, record, record.data());
}

bool replace_field_into(const LookupTable& lookup, int start, int width, std::string_view record,
                        char* out) {
    const std::size_t from = static_cast<std::size_t>(start) - 1;
    if (from >= record.size() || width == 0) return false;
    const std::size_t length = std::min(static_cast<std::size_t>(width), record.size() - from);
    const std::string_view field(record.data() + from, length);

    const LookupTable::Index& index = lookup.index;
    if (index.pairs >= 0 && !index.buckets.empty() &&
        index.pairs == static_cast<std::int32_t>(lookup.pair_count)) {
        if (length <= 8) {
            // The field as one word, and what the matching slot (if any) leaves there; which
            // of the two is written is picked by a mask, not a branch, since matches follow no
            // pattern from record to record.
            const std::uint64_t own = head_of(field);
            const ShortMatch match = probe_short(index, own, length);
            const std::uint64_t pick = 0 - static_cast<std::uint64_t>(match.found);
            store_word(out + from, (match.word & pick) | (own & ~pick), length);
            return match.found;
        }
        const std::size_t match = probe(index, field);
        // Every record of a pass has the same field width, so only the source differs: the
        // field's own bytes where no pair matched. It is picked by a mask, not a branch, since
        // matches follow no pattern from record to record.
        const std::size_t k = match - (match != 0);
        const auto replacement =
            reinterpret_cast<std::uintptr_t>(index.replacements.data() + index.offsets[k]);
        const auto own = reinterpret_cast<std::uintptr_t>(field.data());
        const std::uintptr_t pick = 0 - static_cast<std::uintptr_t>(match != 0);
        copy_field(out + from, reinterpret_cast<const char*>((replacement & pick) | (own & ~pick)),
                   length);
        return match != 0;
    }
    const std::size_t pairs = usable_pairs(lookup);
    for (std::size_t k = 1; k <= pairs; ++k) {
        if (lookup.left_items[k] == field) {
            const std::string& right = lookup.right_items[k];
            std::memcpy(out + from, right.data(), std::min(length, right.size()));
            return true;
        }
    }
    return false;
}

void prefetch_field(const LookupTable& lookup, int start, int width, std::string_view bytes) {
    const LookupTable::Index& index = lookup.index;
    if (index.buckets.empty() || start < 1 || width < 1) return;
    const auto from = static_cast<std::size_t>(start) - 1;
    const auto length = static_cast<std::size_t>(width);
    if (from >= bytes.size() || length > bytes.size() - from) return;
    const std::size_t b = bucket_of(hash_of(bytes.substr(from, length)), index.buckets.size() - 1);
    __builtin_prefetch(&index.buckets[b]);
    __builtin_prefetch(&index.words[b]);
}

void apply_lookup(EditorState& state, const LookupTable& lookup, std::string& record) {
    if (replace_by_lookup(state, lookup, record)) state.changed_count += 1;
}

}  // namespace vorn
