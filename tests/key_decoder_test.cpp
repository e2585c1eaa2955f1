/*
 * Checks the decoder that turns the bytes a terminal sends into key codes, either characters or
 * extended keys. Bytes go in one at a time through feed and finished keys wait in a queue until
 * next takes them. An escape byte may be a key of its own or the start of a sequence, so the
 * decoder holds it as pending until more bytes or a timeout settle it. The tables run whole bursts
 * through a fresh decoder and compare the keys as text.
 */
#include "foundation/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vorn::KeyCode;
using vorn::KeyDecoder;

KeyCode ch(std::uint8_t c) {
    return KeyCode::character(c);
}
KeyCode ext(std::uint8_t s) {
    return KeyCode::extended(s);
}

// Writes the kind next to the number because the two kinds share numbers: ext 72 is cursor up,
// while char 72 is the letter H. As text, a failed comparison also shows both key lists readably.
std::string show(const std::vector<KeyCode>& keys) {
    std::string out;
    for (const KeyCode& k : keys) {
        out += k.kind == KeyCode::Kind::Extended ? "ext " : "char ";
        out += std::to_string(k.code) + "; ";
    }
    return out;
}

// Feeds the bytes as one burst; a pause follows only when asked.
std::vector<KeyCode> decode(const std::string& bytes, bool pause_after = false) {
    KeyDecoder decoder;
    // Taken as unsigned so that a byte such as \xc3 is 195 and not a negative number where char is
    // signed.
    for (const unsigned char b : bytes) decoder.feed(b);
    if (pause_after) decoder.timeout();
    std::vector<KeyCode> keys;
    while (decoder.has_key()) keys.push_back(decoder.next());
    // Asking an emptied queue for a key must give an empty one, and each decoded case checks this
    // as well.
    EXPECT_TRUE(decoder.next().empty());
    return keys;
}

struct Case {
    const char* name;
    std::string bytes;
    std::vector<KeyCode> keys;
};

// No case here is followed by a timeout, so each result must be ready from the bytes alone.
// Function keys count up from 59, so F5 is 63 and F10 is 68, but F11 jumps to 133; the numbers in
// the sequences have gaps too, 15 being F5 and 17 F6. A second parameter of 5 means Ctrl and picks
// another code: left is 75, Ctrl left 115. Where a modifier has no code of its own, as with Shift
// left, the plain key comes out.
TEST(KeyDecoder, SequencesOfTheCommonTerminals) {
    const std::vector<Case> cases = {
        // cursor keys, normal and application mode
        {"up", "\x1b[A", {ext(72)}},
        {"down", "\x1b[B", {ext(80)}},
        {"right", "\x1b[C", {ext(77)}},
        {"left", "\x1b[D", {ext(75)}},
        {"ss3 up", "\x1bOA", {ext(72)}},
        {"ss3 left", "\x1bOD", {ext(75)}},
        // Home and End in their many forms
        {"csi H", "\x1b[H", {ext(71)}},
        {"csi F", "\x1b[F", {ext(79)}},
        {"ss3 H", "\x1bOH", {ext(71)}},
        {"ss3 F", "\x1bOF", {ext(79)}},
        {"1~", "\x1b[1~", {ext(71)}},
        {"7~", "\x1b[7~", {ext(71)}},
        {"4~", "\x1b[4~", {ext(79)}},
        {"8~", "\x1b[8~", {ext(79)}},
        {"insert", "\x1b[2~", {ext(82)}},
        {"delete", "\x1b[3~", {ext(83)}},
        {"page up", "\x1b[5~", {ext(73)}},
        {"page down", "\x1b[6~", {ext(81)}},
        // function keys
        {"ss3 F1", "\x1bOP", {ext(59)}},
        {"ss3 F4", "\x1bOS", {ext(62)}},
        {"11~ F1", "\x1b[11~", {ext(59)}},
        {"15~ F5", "\x1b[15~", {ext(63)}},
        {"17~ F6", "\x1b[17~", {ext(64)}},
        {"21~ F10", "\x1b[21~", {ext(68)}},
        {"23~ F11", "\x1b[23~", {ext(133)}},
        {"24~ F12", "\x1b[24~", {ext(134)}},
        {"linux F1", "\x1b[[A", {ext(59)}},
        {"linux F5", "\x1b[[E", {ext(63)}},
        {"shift F1", "\x1b[1;2P", {ext(84)}},
        {"ctrl F10", "\x1b[21;5~", {ext(103)}},
        // modifiers
        {"ctrl left", "\x1b[1;5D", {ext(115)}},
        {"ctrl right", "\x1b[1;5C", {ext(116)}},
        {"ctrl end F", "\x1b[1;5F", {ext(117)}},
        {"ctrl end 4~", "\x1b[4;5~", {ext(117)}},
        {"ctrl end 8~", "\x1b[8;5~", {ext(117)}},
        {"ctrl home", "\x1b[1;5H", {ext(119)}},
        {"ctrl home 1~", "\x1b[1;5~", {ext(119)}},
        {"ctrl shift left", "\x1b[1;6D", {ext(115)}},
        {"ss3 ctrl left", "\x1bO5D", {ext(115)}},
        {"rxvt ctrl left", "\x1bOd", {ext(115)}},
        {"rxvt ctrl end", "\x1b[8^", {ext(117)}},
        {"shift left is left", "\x1b[1;2D", {ext(75)}},
        {"ctrl page down", "\x1b[6;5~", {ext(118)}},
        {"alt up", "\x1b[1;3A", {ext(152)}},
        {"shift tab", "\x1b[Z", {ext(15)}},
        // Alt with a letter, either case, and with a digit
        {"alt f",
         "\x1b"
         "f",
         {ext(33)}},
        {"alt F",
         "\x1b"
         "F",
         {ext(33)}},
        {"alt j", "\x1bj", {ext(36)}},
        {"alt J", "\x1bJ", {ext(36)}},
        {"alt q", "\x1bq", {ext(16)}},
        {"alt m", "\x1bm", {ext(50)}},
        {"alt 1",
         "\x1b"
         "1",
         {ext(120)}},
        // plain keys
        {"backspace 127", "\x7f", {ch(8)}},
        {"backspace 8", "\x08", {ch(8)}},
        {"enter", "\r", {ch(13)}},
        {"line feed is enter", "\n", {ch(13)}},
        {"tab", "\t", {ch(9)}},
        {"ctrl-f", "\x06", {ch(6)}},
        {"ctrl-c", "\x03", {ch(3)}},
        {"letters", "aZ ~", {ch('a'), ch('Z'), ch(' '), ch('~')}},
        {"keypad enter", "\x1bOM", {ch(13)}},
        // sequences run together as a paste or a fast typist sends them
        {"two keys", "\x1b[Ax\x1b[D", {ext(72), ch('x'), ext(75)}},
        {"esc esc seq", "\x1b\x1b[B", {ch(27), ext(80)}},
        {"esc then enter", "\x1b\r", {ch(27), ch(13)}},
        // unknown sequences vanish whole
        {"unknown csi", "\x1b[99~x", {ch('x')}},
        {"unknown final", "\x1b[5y", {}},
        {"private mode report", "\x1b[?1;2c", {}},
        {"focus in", "\x1b[I", {}},
        {"mouse sgr", "\x1b[<0;12;5M", {}},
        {"unknown ss3", "\x1bOz", {}},
        {"too long", "\x1b[" + std::string(100, '1') + "~k", {ch('k')}},
        {"broken by a control", "\x1b[1;\r", {ch(13)}},
        {"cut short by esc", "\x1b[1\x1b[C", {ext(77)}},
    };
    // An unknown sequence must be swallowed up to its final byte, or its tail would arrive as
    // typed letters: of the 100 digits, the ~ and the k, only k is a key. A control byte or a new
    // escape inside a sequence drops what came before but still counts itself, so the broken
    // \x1b[1; gives nothing and the \r after it gives 13.
    for (const Case& c : cases) {
        EXPECT_EQ(show(decode(c.bytes)), show(c.keys)) << c.name;
    }
}

TEST(KeyDecoder, LoneEscapeWaitsForTheTimeout) {
    KeyDecoder decoder;
    decoder.feed(0x1b);
    // Pending without a key tells the caller to wait for more bytes or report a pause; after the
    // timeout the same byte comes out as key 27.
    EXPECT_TRUE(decoder.pending());
    EXPECT_FALSE(decoder.has_key());
    decoder.timeout();
    EXPECT_FALSE(decoder.pending());
    EXPECT_EQ(decoder.next(), ch(27));
    EXPECT_TRUE(decoder.next().empty());

    // A sequence split by a timeout no longer counts: what is left is not a key.
    const std::vector<Case> cases = {
        {"esc", "\x1b", {ch(27)}},        {"alt O", "\x1bO", {ext(24)}},
        {"alt [", "\x1b[", {ext(26)}},    {"unfinished", "\x1b[1;5", {}},
        {"unfinished utf-8", "\xc3", {}}, {"esc after keys", "ab\x1b", {ch('a'), ch('b'), ch(27)}},
    };
    // With the pause, \x1bO and \x1b[ are no longer the openings of sequences but Alt with that
    // character, 24 and 26. A sequence that got further, such as \x1b[1;5, has no such reading and
    // is dropped, as is half a UTF-8 character.
    for (const Case& c : cases) {
        EXPECT_EQ(show(decode(c.bytes, true)), show(c.keys)) << c.name;
    }
    // A timeout with nothing pending gives nothing.
    KeyDecoder idle;
    idle.timeout();
    EXPECT_FALSE(idle.has_key());
}

TEST(KeyDecoder, Utf8CharactersArriveAsCodePageBytes) {
    // Two or three bytes become one code-page byte: \xc3\xa9 gives 130. Characters without such a
    // byte give no key, nor do the pictures of bytes 1 and 127, since those values would read as
    // control keys. Some literals are cut in two because a, b and c are hex digits and would join
    // the escape before them.
    const std::vector<Case> cases = {
        {"e acute", "\xc3\xa9", {ch(130)}},               // U+00E9
        {"u umlaut", "\xc3\xbc", {ch(129)}},              // U+00FC
        {"full block", "\xe2\x96\x88", {ch(219)}},        // U+2588
        {"box corner", "\xe2\x95\x94", {ch(201)}},        // U+2554
        {"nbsp", "\xc2\xa0", {ch(255)}},                  // U+00A0
        {"no code-page form", "\xe2\x82\xac", {}},        // euro sign
        {"emoji", "\xf0\x9f\x98\x80", {}},                // U+1F600
        {"glyph of a control byte", "\xe2\x98\xba", {}},  // smiley, byte 1
        {"house glyph", "\xe2\x8c\x82", {}},              // byte 127
        {"stray continuation",
         "\x80"
         "a",
         {ch('a')}},
        {"impossible lead",
         "\xff"
         "b",
         {ch('b')}},
        {"broken character",
         "\xe2\x96"
         "c",
         {ch('c')}},
        {"mixed", "a\xc3\xa9z", {ch('a'), ch(130), ch('z')}},
    };
    // Bad bytes must not take the next key with them: after \xe2\x96 the letter c shows that the
    // character is broken, so the two bytes are dropped and c is still delivered.
    for (const Case& c : cases) {
        EXPECT_EQ(show(decode(c.bytes)), show(c.keys)) << c.name;
    }
}

}  // namespace
