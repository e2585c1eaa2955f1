#include "foundation/key_decoder.h"

#include <array>
#include <vector>

#include "foundation/cp437.h"

namespace vorn {

namespace {

constexpr std::uint8_t esc = 0x1b;
// Longer sequences are no key of ours; their bytes are still swallowed up to the final byte.
constexpr std::size_t longest_sequence = 32;

// Scan codes of the letters with Alt, a to z.
constexpr std::array<std::uint8_t, 26> alt_letters = {
    scan::alt_a, scan::alt_b, scan::alt_c, scan::alt_d, scan::alt_e, scan::alt_f, scan::alt_g,
    scan::alt_h, scan::alt_i, scan::alt_j, scan::alt_k, scan::alt_l, scan::alt_m, scan::alt_n,
    scan::alt_o, scan::alt_p, scan::alt_q, scan::alt_r, scan::alt_s, scan::alt_t, scan::alt_u,
    scan::alt_v, scan::alt_w, scan::alt_x, scan::alt_y, scan::alt_z};

// The keys a terminal names by a letter or a number, before modifiers.
enum class Base { Up, Down, Right, Left, Home, End, PageUp, PageDown, Insert, Delete, F };

// Modifier bits as the terminals encode them: the parameter is 1 plus these.
constexpr int mod_shift = 1, mod_alt = 2, mod_ctrl = 4;

KeyCode ext(std::uint8_t scan) {
    return KeyCode::extended(scan);
}

// The scan code of a key with its modifiers, as the enhanced keyboard gives it. Shift alone
// gives the plain key, as the keyboard's own handler did for these keys.
KeyCode with_modifiers(Base base, int fkey, int mods) {
    const bool ctrl = mods & mod_ctrl, alt = !ctrl && (mods & mod_alt);
    switch (base) {
        case Base::Up:
            return ext(ctrl ? 141 : alt ? 152 : scan::up);
        case Base::Down:
            return ext(ctrl ? 145 : alt ? 160 : scan::down);
        case Base::Right:
            return ext(ctrl ? scan::ctrl_right : alt ? 157 : scan::right);
        case Base::Left:
            return ext(ctrl ? scan::ctrl_left : alt ? 155 : scan::left);
        case Base::Home:
            return ext(ctrl ? scan::ctrl_home : alt ? 151 : scan::home);
        case Base::End:
            return ext(ctrl ? scan::ctrl_end : alt ? 159 : scan::end);
        case Base::PageUp:
            return ext(ctrl ? scan::ctrl_page_up : alt ? 153 : scan::page_up);
        case Base::PageDown:
            return ext(ctrl ? scan::ctrl_page_down : alt ? 161 : scan::page_down);
        case Base::Insert:
            return ext(ctrl ? 146 : alt ? 162 : scan::insert);
        case Base::Delete:
            return ext(ctrl ? 147 : alt ? 163 : scan::del);
        case Base::F:
            break;
    }
    if (fkey >= 1 && fkey <= 10) {
        const int first = ctrl ? 94 : alt ? 104 : (mods & mod_shift) ? 84 : scan::f1;
        return ext(static_cast<std::uint8_t>(first + fkey - 1));
    }
    if (fkey == 11 || fkey == 12) {
        const int first = ctrl ? 137 : alt ? 139 : (mods & mod_shift) ? 135 : scan::f11;
        return ext(static_cast<std::uint8_t>(first + fkey - 11));
    }
    return {};
}

// "1;5" -> {1, 5}; an empty field is 0. Anything but digits and ';' makes it unreadable.
bool read_params(std::string_view text, std::vector<int>& params) {
    params.assign(1, 0);
    for (const char c : text) {
        if (c == ';') {
            params.push_back(0);
        } else if (c >= '0' && c <= '9') {
            if (params.back() < 10000) params.back() = params.back() * 10 + (c - '0');
        } else {
            return false;
        }
    }
    return true;
}

// Cursor keys, Home and End, F1 to F4 named by a final letter (CSI or SS3).
KeyCode letter_key(char final, int mods) {
    switch (final) {
        case 'A':
            return with_modifiers(Base::Up, 0, mods);
        case 'B':
            return with_modifiers(Base::Down, 0, mods);
        case 'C':
            return with_modifiers(Base::Right, 0, mods);
        case 'D':
            return with_modifiers(Base::Left, 0, mods);
        case 'H':
            return with_modifiers(Base::Home, 0, mods);
        case 'F':
            return with_modifiers(Base::End, 0, mods);
        case 'P':
            return with_modifiers(Base::F, 1, mods);
        case 'Q':
            return with_modifiers(Base::F, 2, mods);
        case 'R':
            return with_modifiers(Base::F, 3, mods);
        case 'S':
            return with_modifiers(Base::F, 4, mods);
        default:
            return {};
    }
}

// The keys numbered before '~' (and rxvt's '^' for Ctrl, '$' for Shift).
KeyCode numbered_key(int number, int mods) {
    switch (number) {
        case 1:
        case 7:
            return with_modifiers(Base::Home, 0, mods);
        case 2:
            return with_modifiers(Base::Insert, 0, mods);
        case 3:
            return with_modifiers(Base::Delete, 0, mods);
        case 4:
        case 8:
            return with_modifiers(Base::End, 0, mods);
        case 5:
            return with_modifiers(Base::PageUp, 0, mods);
        case 6:
            return with_modifiers(Base::PageDown, 0, mods);
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return with_modifiers(Base::F, number - 10, mods);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return with_modifiers(Base::F, number - 11, mods);
        case 23:
        case 24:
            return with_modifiers(Base::F, number - 12, mods);
        default:
            return {};
    }
}

int modifier_bits(const std::vector<int>& params) {
    return params.size() >= 2 && params[1] >= 1 ? params[1] - 1 : 0;
}

// ESC [ ... final. An empty KeyCode when the sequence is none of ours.
KeyCode decode_csi(std::string_view body, char final) {
    // The Linux console's F1 to F5: ESC [ [ A to E.
    if (body == "[") {
        if (final >= 'A' && final <= 'E') return with_modifiers(Base::F, final - 'A' + 1, 0);
        return {};
    }
    std::vector<int> params;
    if (!read_params(body, params)) return {};  // private modes, reports, intermediates
    const int mods = modifier_bits(params);
    switch (final) {
        case '~':
            return numbered_key(params[0], mods);
        case '^':
            return numbered_key(params[0], mods | mod_ctrl);
        case '$':
            return numbered_key(params[0], mods | mod_shift);
        case 'Z':
            return ext(15);  // Shift-Tab
        // rxvt's Shift with the cursor keys.
        case 'a':
            return with_modifiers(Base::Up, 0, mod_shift);
        case 'b':
            return with_modifiers(Base::Down, 0, mod_shift);
        case 'c':
            return with_modifiers(Base::Right, 0, mod_shift);
        case 'd':
            return with_modifiers(Base::Left, 0, mod_shift);
        default:
            // A lone parameter is a count, not a key number, for the letter forms.
            if (params.size() > 2) return {};
            return letter_key(final, mods);
    }
}

// ESC O ... final: the cursor and F keys in application mode, the keypad.
KeyCode decode_ss3(std::string_view body, char final) {
    std::vector<int> params;
    if (!read_params(body, params)) return {};
    // Old forms put the modifier alone before the letter: ESC O 5 D.
    int mods = params.size() >= 2 ? modifier_bits(params) : params[0] >= 1 ? params[0] - 1 : 0;
    switch (final) {
        case 'M':
            return KeyCode::character(key::enter);  // keypad ENTER
        case 'X':
            return KeyCode::character('=');
        case 'j':
            return KeyCode::character('*');
        case 'k':
            return KeyCode::character('+');
        case 'l':
            return KeyCode::character(',');
        case 'm':
            return KeyCode::character('-');
        case 'n':
            return KeyCode::character('.');
        case 'o':
            return KeyCode::character('/');
        // rxvt's Ctrl with the cursor keys.
        case 'a':
            return with_modifiers(Base::Up, 0, mod_ctrl);
        case 'b':
            return with_modifiers(Base::Down, 0, mod_ctrl);
        case 'c':
            return with_modifiers(Base::Right, 0, mod_ctrl);
        case 'd':
            return with_modifiers(Base::Left, 0, mod_ctrl);
        default:
            if (final >= 'p' && final <= 'y') return KeyCode::character('0' + (final - 'p'));
            return letter_key(final, mods);
    }
}

// ESC and one more byte, when that byte starts no sequence: Alt with a letter or a digit.
KeyCode alt_key(std::uint8_t byte) {
    if (byte >= 'a' && byte <= 'z') return ext(alt_letters[byte - 'a']);
    if (byte >= 'A' && byte <= 'Z') return ext(alt_letters[byte - 'A']);
    if (byte >= '1' && byte <= '9') return ext(static_cast<std::uint8_t>(120 + byte - '1'));
    if (byte == '0') return ext(129);
    if (byte == '-') return ext(130);
    if (byte == '=') return ext(131);
    return {};
}

bool is_final(std::uint8_t byte) {
    return byte >= 0x40 && byte <= 0x7e;
}
bool is_param_or_intermediate(std::uint8_t byte) {
    return byte >= 0x20 && byte <= 0x3f;
}

// The number of bytes of a UTF-8 character by its first byte; 0 when it cannot start one.
int utf8_length(std::uint8_t lead) {
    if (lead >= 0xc2 && lead <= 0xdf) return 2;
    if (lead >= 0xe0 && lead <= 0xef) return 3;
    if (lead >= 0xf0 && lead <= 0xf4) return 4;
    return 0;
}

}  // namespace

void KeyDecoder::feed(std::uint8_t byte) {
    if (partial_.empty()) {
        feed_alone(byte);
    } else if (static_cast<std::uint8_t>(partial_[0]) != esc) {
        feed_utf8(byte);
    } else {
        feed_sequence(byte);
    }
}

void KeyDecoder::feed_alone(std::uint8_t byte) {
    if (!utf8_ && byte >= 0x80) {
        if (const std::uint8_t page = upper_[byte - 0x80]; page != 0)
            ready_.push_back(KeyCode::character(page));
        return;
    }
    if (byte == esc || utf8_length(byte) != 0) {
        partial_.push_back(static_cast<char>(byte));
    } else if (byte == 127 || byte == key::backspace) {
        ready_.push_back(KeyCode::character(key::backspace));
    } else if (byte == '\n') {
        ready_.push_back(KeyCode::character(key::enter));
    } else if (byte == 0) {
        ready_.push_back(ext(3));  // Ctrl-@, as the keyboard gave it
    } else if (byte < 0x80) {
        ready_.push_back(KeyCode::character(byte));
    }
    // A stray continuation byte or an impossible lead byte is dropped.
}

void KeyDecoder::feed_utf8(std::uint8_t byte) {
    const auto first = static_cast<std::uint8_t>(partial_[0]);
    if ((byte & 0xc0) != 0x80) {
        partial_.clear();  // broken: drop it and read the byte afresh
        feed(byte);
        return;
    }
    partial_.push_back(static_cast<char>(byte));
    if (static_cast<int>(partial_.size()) < utf8_length(first)) return;
    char32_t cp = first & (0x7f >> partial_.size());
    for (std::size_t i = 1; i < partial_.size(); ++i) {
        cp = (cp << 6) | (static_cast<std::uint8_t>(partial_[i]) & 0x3f);
    }
    partial_.clear();
    // Code-page bytes below 128 are control keys and ASCII: a glyph typed for one of them
    // must not act as ENTER or Ctrl-C, so only the upper half is taken.
    if (cp >= 0x80) {
        if (const auto b = unicode_to_cp437(cp); b && *b >= 0x80) {
            ready_.push_back(KeyCode::character(*b));
        }
    }
}

void KeyDecoder::feed_sequence(std::uint8_t byte) {
    if (partial_.size() == 1) {  // ESC and the byte after it
        if (byte == '[' || byte == 'O') {
            partial_.push_back(static_cast<char>(byte));
            return;
        }
        partial_.clear();
        if (const KeyCode alt = alt_key(byte); !alt.empty()) {
            ready_.push_back(alt);
            return;
        }
        // ESC, then whatever else came (ESC ESC starts a new sequence).
        ready_.push_back(KeyCode::character(key::esc));
        feed(byte);
        return;
    }

    const bool csi = partial_[1] == '[';
    const std::string_view body = std::string_view(partial_).substr(2);
    // The Linux console's ESC [ [ takes one more letter.
    const bool linux_f_key = csi && body == "[";
    if (byte == esc) {  // a new sequence cuts an unfinished one short
        partial_.assign(1, static_cast<char>(esc));
        return;
    }
    if (csi && body.empty() && byte == '[') {
        partial_.push_back('[');
        return;
    }
    if (is_final(byte)) {
        const KeyCode key = partial_.size() > longest_sequence ? KeyCode{}
                            : csi ? decode_csi(body, static_cast<char>(byte))
                                  : decode_ss3(body, static_cast<char>(byte));
        partial_.clear();
        if (!key.empty()) ready_.push_back(key);
        return;
    }
    if (is_param_or_intermediate(byte) && !linux_f_key) {
        if (partial_.size() <= longest_sequence) partial_.push_back(static_cast<char>(byte));
        return;
    }
    // A control byte or a non-ASCII byte breaks the sequence: what came so far is swallowed
    // and the byte is read as itself.
    partial_.clear();
    feed(byte);
}

void KeyDecoder::timeout() {
    if (partial_.empty()) return;
    if (partial_.size() == 1 && static_cast<std::uint8_t>(partial_[0]) == esc) {
        ready_.push_back(KeyCode::character(key::esc));
    } else if (partial_ == "\x1bO") {
        ready_.push_back(ext(scan::alt_o));  // Alt-O: nothing followed
    } else if (partial_ == "\x1b[") {
        ready_.push_back(ext(26));  // Alt-[
    }
    // Anything longer was an unfinished sequence or character: swallowed.
    partial_.clear();
}

KeyCode KeyDecoder::next() {
    if (ready_.empty()) return {};
    const KeyCode key = ready_.front();
    ready_.pop_front();
    return key;
}

}  // namespace vorn
