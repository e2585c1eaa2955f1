// The terminal's character set: the glyphs in UTF-8, Latin-1 and ASCII, the nearest
// character where a set lacks one, and the keys typed in a single-byte set.

#include "foundation/terminal_charset.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/cp437.h"
#include "foundation/key_decoder.h"

namespace {

using namespace vorn;

// Code-page bytes by name.
constexpr int box_corner = 201, box_line = 205, box_side = 186, full_block = 219, shade = 177;
constexpr int up = 24, down = 25, right = 26, left = 27, e_acute = 130, half = 171;

TEST(TerminalCharset, Utf8ShowsEveryGlyphAsItIs) {
    for (const char* name : {"UTF-8", "utf8", "UTF8"}) {
        const TerminalCharset set = charset_for(name);
        EXPECT_TRUE(set.utf8) << name;
        for (int b = 1; b < 256; ++b) {
            EXPECT_EQ(set.glyph[b], cp437_to_utf8(std::string(1, static_cast<char>(b))))
                << name << " byte " << b;
        }
    }
}

// Whatever the set, a cell is one byte the terminal shows: never a control, never a half.
TEST(TerminalCharset, ASingleByteSetGetsOneShowableByteACell) {
    for (const char* name :
         {"ANSI_X3.4-1968", "ISO-8859-1", "ISO-8859-15", "KOI8-R", "NO-SUCH-SET"}) {
        const TerminalCharset set = charset_for(name);
        EXPECT_FALSE(set.utf8) << name;
        for (int b = 0; b < 256; ++b) {
            ASSERT_EQ(set.glyph[b].size(), 1u) << name << " byte " << b;
            const auto c = static_cast<unsigned char>(set.glyph[b][0]);
            EXPECT_TRUE((c >= 0x20 && c < 0x7f) || c >= 0xa0) << name << " byte " << b;
        }
    }
}

TEST(TerminalCharset, WhatASetLacksBecomesTheNearestCharacter) {
    struct Case {
        int byte;
        std::string ascii, latin1;
    };
    const Case cases[] = {
        {box_corner, "+", "+"}, {box_line, "-", "-"}, {box_side, "|", "|"},   {196, "-", "-"},
        {179, "|", "|"},        {197, "+", "+"},      {full_block, "#", "#"}, {shade, "#", "#"},
        {223, "#", "#"},        {up, "^", "^"},       {down, "v", "v"},       {right, ">", ">"},
        {left, "<", "<"},       {30, "^", "^"},       {31, "v", "v"},         {16, ">", ">"},
        {17, "<", "<"},         {'A', "A", "A"},      {' ', " ", " "},        {e_acute, "", "\xe9"},
        {half, "", "\xbd"},     {255, " ", "\xa0"},
    };
    const TerminalCharset ascii = charset_for("ANSI_X3.4-1968");
    const TerminalCharset latin1 = charset_for("ISO-8859-1");
    for (const Case& c : cases) {
        if (!c.ascii.empty()) {
            EXPECT_EQ(ascii.glyph[c.byte], c.ascii) << "byte " << c.byte;
        }
        EXPECT_EQ(latin1.glyph[c.byte], c.latin1) << "byte " << c.byte;
    }
    // A set iconv does not know is taken as ASCII.
    EXPECT_EQ(charset_for("NO-SUCH-SET").glyph, ascii.glyph);
}

TEST(TerminalCharset, KeysOfASingleByteSetBecomeTheCodePageLetters) {
    const TerminalCharset latin1 = charset_for("ISO-8859-1");
    EXPECT_EQ(latin1.key_of_upper[0xe9 - 0x80], e_acute);  // é
    EXPECT_EQ(latin1.key_of_upper[0xc9 - 0x80], 144);      // É
    EXPECT_EQ(latin1.key_of_upper[0xbd - 0x80], half);     // ½
    EXPECT_EQ(latin1.key_of_upper[0xa0 - 0x80], 255);      // no-break space
    EXPECT_EQ(latin1.key_of_upper[0x9b - 0x80], 0);        // a C1 control is no key
    EXPECT_EQ(latin1.key_of_upper[0xfe - 0x80], 0);        // þ has no code-page form
    const TerminalCharset ascii = charset_for("ANSI_X3.4-1968");
    for (const std::uint8_t page : ascii.key_of_upper) EXPECT_EQ(page, 0);

    KeyDecoder decoder;
    decoder.set_single_byte(latin1.key_of_upper);
    for (const unsigned char b : std::string("\xe9\x1b[A\xc3\xa9x")) decoder.feed(b);
    EXPECT_EQ(decoder.next(), KeyCode::character(e_acute));
    EXPECT_EQ(decoder.next(), KeyCode::extended(72));  // the arrow keys are as they were
    // UTF-8 in a Latin-1 terminal is two Latin-1 letters: Ã has no code-page form, © neither.
    EXPECT_EQ(decoder.next(), KeyCode::character('x'));
    EXPECT_FALSE(decoder.has_key());
}

}  // namespace
