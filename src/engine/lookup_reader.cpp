#include "engine/lookup_reader.h"

#include <cstdint>

#include "foundation/failure.h"

namespace vorn {

namespace {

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

std::optional<std::string> LookupReader::next_left() {
    for (;;) {
        if (file_.at_end()) return std::nullopt;
        std::string left = read_lookup_item(file_, where::lookup_read_left);
        if (!is_comment(left)) return left;
    }
}

std::string LookupReader::next_right() {
    return read_lookup_item(file_, where::lookup_read_right);
}

}  // namespace vorn
