/*
 * Plays queued keys back first in, first out and logs sounds, while waits return at once and only
 * add to a virtual clock.
 */
#include "foundation/scripted_device.h"
namespace vorn {
void ScriptedDevice::type(std::string_view text) {
    // Unsigned, so bytes above 127 don't turn negative.
    for (unsigned char c : text) keys_.push_back(KeyCode::character(c));
}
void ScriptedDevice::press(KeyCode key) {
    keys_.push_back(key);
}
void ScriptedDevice::present(const Screen&) {
    ++presents;
}
KeyCode ScriptedDevice::poll_key() {
    if (keys_.empty()) return {};
    KeyCode k = keys_.front();
    keys_.pop_front();
    return k;
}
void ScriptedDevice::wait_for_key(double seconds) {
    if (keys_.empty() && seconds < 0) throw ScriptEnded();
    // A timed wait adds its full length even with keys queued: 2.5 takes 36000 to 36002.5.
    clock_ += seconds > 0 ? seconds : 0;
}
void ScriptedDevice::tone(int hz, int ticks) {
    tones.push_back({hz, ticks});
}
void ScriptedDevice::beep() {
    tones.push_back({0, 0});
}
}  // namespace vorn
