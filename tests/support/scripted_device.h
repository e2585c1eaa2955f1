#pragma once
// The device of the tests: keys fed in order, a virtual clock that moves on by itself so
// every wait ends at once, and a record of every tone.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/device.h"
#include "foundation/screen.h"

namespace vorn {

// Thrown when the program waits for a key and the script has none left: a test ends there.
struct ScriptEnded : std::runtime_error {
    ScriptEnded() : std::runtime_error("the script has no keys left") {}
};

struct ToneRecord {
    int hz;  // 0 for a beep
    int ticks;
    friend bool operator==(const ToneRecord&, const ToneRecord&) = default;
};

class ScriptedDevice : public Device {
  public:
    // Characters of the text as keys, one each ("\r" is ENTER, "\x1b" ESC).
    void type(std::string_view text);
    void press(KeyCode key);
    void press_ext(std::uint8_t scan) { press(KeyCode::extended(scan)); }
    // No key arrives until the clock has moved on this many seconds from the moment the keys
    // before it are used up: a user who waits before typing on.
    void idle(double seconds);
    std::size_t keys_left() const;

    void present(const Screen& screen) override;
    KeyCode poll_key() override;
    // Moves the clock on by `seconds` (to the end of an idle time, if that comes first); by a
    // small step when a key is waiting. ScriptEnded when no key will ever come and the wait
    // is unbounded (seconds < 0).
    void wait_for_key(double seconds) override;
    // The clock reading; every reading moves the clock on by clock_step.
    double seconds_since_midnight() override;
    void tone(int hz, int ticks) override;
    void beep() override;

    // The beeps among the tones.
    std::size_t beeps() const;

    std::vector<ToneRecord> tones;  // every tone and beep, in order
    double clock_ = 36000.0;        // 10:00:00; back to 0 at midnight
    double clock_step = 0.01;       // each reading of the clock moves it on this much
    int presents = 0;
    std::optional<Screen> shown;  // the grid as last presented

    // A program that keeps looking for a key without ever waiting would spin for ever once
    // the script is used up; after this many looks in a row the script ends it instead.
    int spin_limit = 100000;

  private:
    struct Entry {
        KeyCode key;        // empty for an idle time
        double idle = 0.0;  // seconds left of an idle time
    };
    void advance(double seconds);

    std::deque<Entry> keys_;
    int empty_looks_ = 0;
};

}  // namespace vorn
