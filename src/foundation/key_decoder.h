#pragma once
// Bytes from a terminal into KeyCodes: xterm, tmux/screen and Linux-console sequences, UTF-8
// characters with a code-page form, a lone ESC told apart by a timeout. Pure.

#include <cstdint>
#include <deque>
#include <string>

#include "foundation/key_code.h"

namespace vorn {

class KeyDecoder {
  public:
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
};

}  // namespace vorn
