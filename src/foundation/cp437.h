#pragma once
// The console's code page: program texts are bytes of code page 437; the terminal and the
// file system speak UTF-8.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// The Unicode form of a code-page byte, every byte a visible glyph (1 to 31 and 127 too;
// byte 0 shows as a blank).
char32_t cp437_to_unicode(std::uint8_t byte);
// The code-page byte of a code point, when it has one.
std::optional<std::uint8_t> unicode_to_cp437(char32_t code_point);

// Program text to UTF-8, every byte by its glyph (for the terminal and for shown names).
std::string cp437_to_utf8(std::string_view text);
// A code-page name to the UTF-8 name the file system holds: bytes 32 to 127 stay as they are
// (127 is a byte the file system takes like any other), bytes above 127 become their glyphs'
// UTF-8 forms.
std::string name_to_utf8(std::string_view name);
// UTF-8 (a command-line argument) to program text. A code point without a code-page form,
// or a byte that is not valid UTF-8, becomes '?' so that the name is refused as a bad name.
std::string utf8_to_cp437(std::string_view text);
// Appends the UTF-8 encoding of one code point.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace vorn
