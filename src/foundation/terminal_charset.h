#pragma once
// The character set the terminal speaks, from the locale of the environment (LC_ALL, LC_CTYPE,
// LANG): in UTF-8 the code page's glyphs go as they are; in any other set each glyph becomes
// that set's character, or the nearest one it has (box lines as - | +, blocks as #, arrows as
// ^ v < >), and the keys typed in it become the code-page bytes of the same letters.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

struct TerminalCharset {
    bool utf8 = true;
    // The bytes that show each code-page byte: one character of the set, never a byte the
    // terminal cannot show (a control, half of a character).
    std::array<std::string, 256> glyph;
    // The code-page byte of each byte 0x80 to 0xff typed in the set; 0 when it has none.
    std::array<std::uint8_t, 128> key_of_upper{};
};

// The set of a codeset name as nl_langinfo(CODESET) gives it ("UTF-8", "ISO-8859-1",
// "ANSI_X3.4-1968"); one that iconv does not know is taken as ASCII.
TerminalCharset charset_for(std::string_view codeset);
// The set of the environment's locale; the program's own locale is left as it is.
TerminalCharset terminal_charset();

// The nearest ASCII character of a glyph that a set lacks, 0 when there is none.
char nearest_ascii(char32_t glyph);

}  // namespace vorn
