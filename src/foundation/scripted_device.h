#pragma once
// The device of the tests: keys fed in order, a virtual clock that moves on by itself so
// every wait ends at once, and a record of every tone.

#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/device.h"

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
    std::size_t keys_left() const { return keys_.size(); }

    void present(const Screen& screen) override;
    KeyCode poll_key() override;
    void wait_for_key(double seconds) override;  // moves the clock on; ScriptEnded when no key
                                                 // will ever come and the wait is unbounded
    double seconds_since_midnight() override { return clock_; }
    void tone(int hz, int ticks) override;
    void beep() override;
    bool monochrome() const override { return monochrome_; }

    std::vector<ToneRecord> tones;  // every tone and beep, in order
    double clock_ = 36000.0;        // 10:00:00
    double clock_step = 0.01;       // each reading of the clock moves it on this much
    bool monochrome_ = false;
    int presents = 0;

  private:
    std::deque<KeyCode> keys_;
};

}  // namespace vorn
