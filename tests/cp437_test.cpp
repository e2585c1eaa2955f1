/*
 * Checks the conversions between code page 437 bytes, Unicode code points and UTF-8 text in both
 * directions. The round trip is tried over the whole byte range first, then against fixed rows of
 * known glyphs. The later tests pin down where the mapping is not symmetric: byte 0, ASCII
 * controls, and input that is malformed or has no code page form.
 */
#include "foundation/cp437.h"

#include <gtest/gtest.h>

#include <set>

using namespace vorn;

TEST(Cp437, EveryByteButZeroRoundTripsThroughItsGlyph) {
    std::set<char32_t> seen;
    // Byte 0 is left out because it shares the blank with byte 32 and cannot come back as itself.
    // The counter is an int, since an 8-bit one would wrap at 255 and never end the loop.
    for (int b = 1; b < 256; ++b) {
        const char32_t glyph = cp437_to_unicode(static_cast<std::uint8_t>(b));
        EXPECT_TRUE(seen.insert(glyph).second) << "byte " << b << " shares its glyph";
        ASSERT_EQ(unicode_to_cp437(glyph), std::optional<std::uint8_t>(b)) << "byte " << b;

        const std::string text(1, static_cast<char>(b));
        EXPECT_EQ(utf8_to_cp437(cp437_to_utf8(text)), text) << "byte " << b;
        EXPECT_EQ(utf8_to_cp437(name_to_utf8(text)), text) << "byte " << b;
    }
}

TEST(Cp437, ByteZeroShowsAsABlankThatReadsBackAsByte32) {
    EXPECT_EQ(cp437_to_unicode(0), U' ');
    // The count-and-character constructor is needed: a plain "\0" literal would give an empty
    // string.
    EXPECT_EQ(cp437_to_utf8(std::string(1, '\0')), " ");
    EXPECT_EQ(unicode_to_cp437(U' '), std::optional<std::uint8_t>(32));
}

TEST(Cp437, KnownGlyphs) {
    struct Row {
        int byte;
        char32_t glyph;
        const char* utf8;
    };
    const Row rows[] = {
        {1, U'\u263A', "☺"},        {7, U'\u2022', "•"},
        {31, U'\u25BC', "▼"},       {65, U'A', "A"},
        {127, U'\u2302', "⌂"},      {128, U'\u00C7', "Ç"},
        {130, U'\u00E9', "é"},      {176, U'\u2591', "░"},
        {177, U'\u2592', "▒"},      {178, U'\u2593', "▓"},
        {186, U'\u2551', "║"},      {201, U'\u2554', "╔"},
        {205, U'\u2550', "═"},      {219, U'\u2588', "█"},
        {225, U'\u00DF', "ß"},      {249, U'\u2219', "∙"},
        {250, U'\u00B7', "·"},      {254, U'\u25A0', "■"},
        {255, U'\u00A0', "\u00A0"},
    };
    for (const Row& row : rows) {
        const std::string byte(1, static_cast<char>(row.byte));
        EXPECT_EQ(cp437_to_unicode(static_cast<std::uint8_t>(row.byte)), row.glyph) << row.byte;
        EXPECT_EQ(cp437_to_utf8(byte), row.utf8) << row.byte;
        EXPECT_EQ(utf8_to_cp437(row.utf8), byte) << row.byte;
    }
}

TEST(Cp437, NamesKeepAsciiAndSpellTheRestInUtf8) {
    EXPECT_EQ(name_to_utf8("CAF\x82.SDF"), "CAFé.SDF");
    EXPECT_EQ(utf8_to_cp437("café.sdf"), "caf\x82.sdf");
    EXPECT_EQ(name_to_utf8("A B~!.TXT"), "A B~!.TXT");
}

TEST(Cp437, AsciiControlsStayButHaveNoGlyphForm) {
    // The tab passes through as byte 9 although the single-character lookup below refuses it, so
    // text conversion cannot rely on that lookup alone.
    EXPECT_EQ(utf8_to_cp437("A\tB"), "A\tB");
    EXPECT_EQ(unicode_to_cp437(U'\t'), std::nullopt);
    EXPECT_EQ(unicode_to_cp437(0), std::nullopt);
}

TEST(Cp437, WhatHasNoCodePageFormBecomesAQuestionMark) {
    struct Row {
        std::string utf8;
        std::string text;
    };
    // A sequence cut short costs one mark for the bytes that fitted so far, and the next byte is
    // read afresh. Where the second byte can never follow the lead, each byte gets its own mark:
    // ED A0 80 gives three.
    const Row rows[] = {
        {"\xE2\x82\xAC", "?"},          // the euro sign has no byte
        {"x\xF0\x9F\x98\x80y", "x?y"},  // outside the basic plane
        {"a\xFF!", "a?!"},              // never a UTF-8 byte
        {"a\x80!", "a?!"},              // a continuation byte alone
        {"a\xC3", "a?"},                // cut off at the end
        {"\xC3!", "?!"},                // cut off by an ASCII byte
        {"\xE2\x82!", "?!"},            // a three-byte form cut after two
        {"\xC0\xA0", "??"},             // overlong blank
        {"\xED\xA0\x80", "???"},        // a surrogate
        {"\xF4\x90\x80\x80", "????"},   // beyond U+10FFFF
    };
    for (const Row& row : rows) EXPECT_EQ(utf8_to_cp437(row.utf8), row.text);
}

TEST(Cp437, AppendUtf8EncodesEveryLength) {
    // One string collects forms of 1, 2, 3 and 4 bytes, which also shows that each call appends.
    std::string out;
    append_utf8(out, U'A');
    append_utf8(out, U'\u00E9');
    append_utf8(out, U'\u2550');
    append_utf8(out, U'\U0001F600');
    EXPECT_EQ(out, "Aé═\xF0\x9F\x98\x80");
}
