/*
 * Keys and idle times share one queue, where an entry with an empty key stands for idle time.
 * Waits and clock readings move the virtual clock through advance(), which uses up the idle time
 * at the front, and poll_key() hands out a key only once it has come to the front. Nothing blocks:
 * a script that has run out ends in ScriptEnded, from an unbounded wait or from too many polls in
 * a row.
 */
#include "support/scripted_device.h"

#include <algorithm>

#include "foundation/clock.h"

namespace vorn {

namespace {
constexpr double key_step = 0.01;  // how long a wait lasts when a key is already there
}  // namespace

void ScriptedDevice::type(std::string_view text) {
    for (unsigned char c : text) press(KeyCode::character(c));
}

void ScriptedDevice::press(KeyCode key) {
    keys_.push_back({key, 0.0});
}

void ScriptedDevice::idle(double seconds) {
    if (seconds > 0) keys_.push_back({KeyCode::none(), seconds});
}

std::size_t ScriptedDevice::keys_left() const {
    return static_cast<std::size_t>(
        std::count_if(keys_.begin(), keys_.end(), [](const Entry& e) { return !e.key.empty(); }));
}

std::size_t ScriptedDevice::beeps() const {
    return static_cast<std::size_t>(
        std::count_if(tones.begin(), tones.end(), [](const ToneRecord& t) { return t.hz == 0; }));
}

void ScriptedDevice::present(const Screen& screen) {
    ++presents;
    shown = screen;
}

void ScriptedDevice::advance(double seconds) {
    // Time that passes uses up the idle time at the front of the script.
    double left = seconds;
    // Stops at the first real key, so idle time behind a key is untouched until that key is taken.
    // With idle 0.5, a key and idle 1 queued, advance(2) removes the 0.5 and leaves the 1, yet the
    // clock still moves by 2.
    while (left > 0 && !keys_.empty() && keys_.front().key.empty()) {
        Entry& front = keys_.front();
        const double used = std::min(left, front.idle);
        front.idle -= used;
        left -= used;
        // Repeated small subtractions can leave a rounding sliver, which would hold back the next
        // key.
        if (front.idle <= 1e-9) keys_.pop_front();
    }
    clock_ += seconds;
    while (clock_ >= seconds_per_day) clock_ -= seconds_per_day;
}

KeyCode ScriptedDevice::poll_key() {
    if (keys_.empty() || keys_.front().key.empty()) {
        if (keys_.empty() && ++empty_looks_ > spin_limit) throw ScriptEnded();
        return {};
    }
    empty_looks_ = 0;
    const KeyCode key = keys_.front().key;
    keys_.pop_front();
    return key;
}

void ScriptedDevice::wait_for_key(double seconds) {
    empty_looks_ = 0;
    if (keys_.empty()) {
        if (seconds < 0) throw ScriptEnded();
        advance(seconds);
    } else if (keys_.front().key.empty()) {
        const double idle = keys_.front().idle;
        advance(seconds < 0 ? idle : std::min(seconds, idle));
    } else {
        advance(key_step);
    }
}

double ScriptedDevice::seconds_since_midnight() {
    const double reading = clock_;
    if (!keys_.empty()) empty_looks_ = 0;  // a busy wait through an idle time moves on
    advance(clock_step);
    return reading;
}

void ScriptedDevice::tone(int hz, int ticks) {
    tones.push_back({hz, ticks});
}

void ScriptedDevice::beep() {
    tones.push_back({0, 0});
}

}  // namespace vorn
