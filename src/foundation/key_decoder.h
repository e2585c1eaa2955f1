#pragma once
// Bytes from a terminal into KeyCodes: xterm, tmux/screen and Linux-console sequences, UTF-8
// characters with a code-page form (or the characters of a single-byte set), a lone ESC told
// apart by a timeout. Pure.

#include <array>
#include <cstdint>
#include <deque>
#include <string>

#include "foundation/key_code.h"

namespace vorn {

class KeyDecoder {
  public:
    // A terminal that does not speak UTF-8: each byte 0x80 to 0xff is one character of its
    // set, taken as the code-page byte `upper[byte - 0x80]` (0: no key).
    void set_single_byte(const std::array<std::uint8_t, 128>& upper) {
        utf8_ = false;
        upper_ = upper;
    }
    // Drops whatever is pending or waiting; the character set stays.
    void clear() {
        partial_.clear();
        ready_.clear();
    }
    // One byte from the terminal; decoded keys queue up for next().
    void feed(std::uint8_t byte);
    // No byte came for the timeout: a pending ESC (or partial sequence) is given as keys.
    void timeout();
    // Whether bytes are held waiting for the rest of a sequence.
    bool pending() const { return !partial_.empty(); }
    bool has_key() const { return !ready_.empty(); }
    KeyCode next();

  private:
    void feed_alone(std::uint8_t byte);     // nothing pending
    void feed_utf8(std::uint8_t byte);      // inside a UTF-8 character
    void feed_sequence(std::uint8_t byte);  // after an ESC
    std::string partial_;
    std::deque<KeyCode> ready_;
    bool utf8_ = true;
    std::array<std::uint8_t, 128> upper_{};
};

}  // namespace vorn
