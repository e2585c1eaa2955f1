#include "foundation/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vorn {

namespace {

// The glyph of every byte: the classic pictures for the control bytes, U+0020 for byte 0
// (it shows as a blank), ASCII as itself, and the letters, box drawing and symbols above 127.
constexpr std::array<char32_t, 256> kGlyphs = [] {
    std::array<char32_t, 256> table{};
    constexpr char32_t low[32] = {
        0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  //
        0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  //
        0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  //
        0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    };
    constexpr char32_t high[128] = {
        0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128
        0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
        0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144
        0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
        0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160
        0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
        0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176
        0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
        0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192
        0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
        0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208
        0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
        0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224
        0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
        0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240
        0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //
    };
    for (int i = 0; i < 32; ++i) table[i] = low[i];
    for (int i = 32; i < 127; ++i) table[i] = static_cast<char32_t>(i);
    table[127] = 0x2302;
    for (int i = 0; i < 128; ++i) table[128 + i] = high[i];
    return table;
}();

// Code point to byte for every byte but 0 (whose blank belongs to byte 32), sorted.
constexpr auto kReverse = [] {
    std::array<std::pair<char32_t, std::uint8_t>, 255> table{};
    for (int i = 1; i < 256; ++i) {
        table[i - 1] = {kGlyphs[i], static_cast<std::uint8_t>(i)};
    }
    std::sort(table.begin(), table.end());
    return table;
}();

// Decodes one UTF-8 sequence at text[pos] and advances pos. An ill-formed sequence gives
// nullopt and consumes only its longest well-formed start (at least one byte), so the byte
// that broke it begins the next sequence.
std::optional<char32_t> decode_one(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos++);
    if (lead < 0x80) return lead;
    int extra;
    char32_t cp;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1, cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2, cp = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3, cp = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
    } else {
        return std::nullopt;
    }
    for (int i = 0; i < extra; ++i) {
        if (pos >= text.size()) return std::nullopt;
        const unsigned char next = byte(pos);
        if (next < (i == 0 ? low : 0x80) || next > (i == 0 ? high : 0xBF)) return std::nullopt;
        cp = (cp << 6) | (next & 0x3F);
        ++pos;
    }
    return cp;
}

}  // namespace

char32_t cp437_to_unicode(std::uint8_t byte) {
    return kGlyphs[byte];
}

std::optional<std::uint8_t> unicode_to_cp437(char32_t code_point) {
    if (code_point >= 32 && code_point <= 126) return static_cast<std::uint8_t>(code_point);
    const auto it = std::lower_bound(kReverse.begin(), kReverse.end(),
                                     std::pair<char32_t, std::uint8_t>{code_point, 0});
    if (it == kReverse.end() || it->first != code_point) return std::nullopt;
    return it->second;
}

std::string cp437_to_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) append_utf8(out, kGlyphs[static_cast<unsigned char>(c)]);
    return out;
}

std::string name_to_utf8(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 32 && byte <= 127) {
            out.push_back(c);
        } else {
            // Control bytes are refused as bad names before a name gets here; should one
            // arrive, it still maps to a name of its own.
            append_utf8(out, kGlyphs[byte]);
        }
    }
    return out;
}

std::string utf8_to_cp437(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto cp = decode_one(text, pos);
        if (!cp) {
            out.push_back('?');
        } else if (*cp < 0x80) {
            out.push_back(static_cast<char>(*cp));
        } else if (const auto byte = unicode_to_cp437(*cp)) {
            out.push_back(static_cast<char>(*byte));
        } else {
            out.push_back('?');
        }
    }
    return out;
}

void append_utf8(std::string& out, char32_t cp) {
    // Something that is no code point at all is written as the replacement character.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace vorn
