// The terminal key decoder under any bytes: it never crashes, gives a control character only
// for a byte that stands for one, decodes the same keys whether the bytes arrive at once or in
// pieces, and is ready for the next key after a timeout.
//
// Input: byte 0 seeds where the stream is cut into pieces; the rest is the terminal's bytes.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "foundation/key_code.h"
#include "foundation/key_decoder.h"

namespace {

using vorn::KeyCode;
using vorn::KeyDecoder;

void trap(const char* what) {
    std::fprintf(stderr, "key decoder: %s\n", what);
    std::abort();
}

void drain(KeyDecoder& decoder, std::vector<KeyCode>& keys) {
    while (decoder.has_key()) {
        const KeyCode key = decoder.next();
        if (key.empty()) trap("an empty key was queued");
        keys.push_back(key);
    }
    if (!decoder.next().empty()) trap("a key without has_key");
}

// Every byte at once, then the timeout that the terminal device gives when nothing follows.
std::vector<KeyCode> whole(const std::uint8_t* bytes, std::size_t size) {
    KeyDecoder decoder;
    std::vector<KeyCode> keys;
    for (std::size_t i = 0; i < size; ++i) decoder.feed(bytes[i]);
    drain(decoder, keys);
    decoder.timeout();
    drain(decoder, keys);
    return keys;
}

// The same bytes in pieces, keys taken between pieces, and timeouts only where no sequence was
// waiting (the device gives one only after a quiet spell, which cannot fall inside a sequence
// that a terminal writes at once).
std::vector<KeyCode> pieces(const std::uint8_t* bytes, std::size_t size, std::uint32_t seed) {
    KeyDecoder decoder;
    std::vector<KeyCode> keys;
    std::size_t i = 0;
    while (i < size) {
        seed = seed * 1103515245u + 12345u;
        const std::size_t piece = 1 + (seed >> 16) % 7;
        for (std::size_t k = 0; k < piece && i < size; ++k) decoder.feed(bytes[i++]);
        drain(decoder, keys);
        if (!decoder.pending()) decoder.timeout();
        drain(decoder, keys);
    }
    decoder.timeout();
    drain(decoder, keys);
    return keys;
}

std::size_t count(const std::uint8_t* bytes, std::size_t size, std::uint8_t value) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < size; ++i) n += bytes[i] == value;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint32_t seed = data[0];
    const std::uint8_t* bytes = data + 1;
    const std::size_t n = size - 1;

    const std::vector<KeyCode> keys = whole(bytes, n);
    if (pieces(bytes, n, seed) != keys) trap("pieces decode differently from the whole");

    // Control characters come only from bytes that stand for them: the byte itself, 127 for
    // Backspace, a line feed or the keypad's ENTER for 13. Ctrl-C above all ends the program,
    // so it must never be made up from a sequence.
    std::vector<std::size_t> made(32, 0);
    std::size_t upper = 0;
    for (const KeyCode key : keys) {
        if (key.kind != KeyCode::Kind::Char) continue;
        if (key.code == 127) trap("DEL given as a character");
        if (key.code < 32) ++made[key.code];
        if (key.code >= 128) ++upper;
    }
    for (int c = 1; c < 32; ++c) {
        std::size_t allowed = count(bytes, n, static_cast<std::uint8_t>(c));
        if (c == vorn::key::backspace) allowed += count(bytes, n, 127);
        if (c == vorn::key::enter) allowed += count(bytes, n, '\n') + count(bytes, n, 'M');
        if (c == '\n') allowed = 0;
        if (made[c] > allowed) {
            std::fprintf(stderr, "control character %d made %zu times\n", c, made[c]);
            trap("a control character made up");
        }
    }
    if (made[0] != 0) trap("a NUL character key");
    // A character of the upper half comes from a UTF-8 sequence: one lead byte each.
    std::size_t leads = 0;
    for (std::size_t i = 0; i < n; ++i) leads += bytes[i] >= 0xc2 && bytes[i] <= 0xf4;
    if (upper > leads) trap("upper-half characters made up");

    // After whatever came and a timeout, the next keys are read as they are.
    KeyDecoder decoder;
    for (std::size_t i = 0; i < n; ++i) decoder.feed(bytes[i]);
    decoder.timeout();
    if (decoder.pending()) trap("still waiting after a timeout");
    while (decoder.has_key()) decoder.next();
    for (const std::uint8_t b : {std::uint8_t{'x'}, std::uint8_t{0x1b}, std::uint8_t{'['},
                                 std::uint8_t{'A'}, std::uint8_t{'\r'}}) {
        decoder.feed(b);
    }
    std::vector<KeyCode> after;
    drain(decoder, after);
    const std::vector<KeyCode> expected = {KeyCode::character('x'),
                                           KeyCode::extended(vorn::scan::up),
                                           KeyCode::character(vorn::key::enter)};
    if (after != expected) trap("keys after a timeout misread");
    return 0;
}
