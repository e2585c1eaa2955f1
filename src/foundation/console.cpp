#include "foundation/console.h"

#include <cmath>
#include <csignal>

#include "foundation/clock.h"
#include "foundation/failure.h"
#include "foundation/stop.h"

namespace vorn {

namespace {
// Output that arrives faster than this is shown in batches, so a progress bar moves
// without the terminal being redrawn for every cell.
constexpr auto present_interval = std::chrono::milliseconds(40);
}  // namespace

Console::Console(Device& device) : device_(&device) {}

void Console::set_device(Device& device) {
    device_ = &device;
    shown_version_ = ~std::uint64_t{0};
}

void Console::locate(std::optional<int> row, std::optional<int> col,
                     std::optional<bool> cursor_visible) {
    screen_.locate(row, col, cursor_visible);
}

void Console::set_color(Number fg, Number bg) {
    int f = 0, b = 0;
    try {
        f = round_to_integer(fg);
        b = round_to_integer(bg);
    } catch (const RunFailure&) {
        throw RunFailure(code::illegal_function_call, where::console_color);
    }
    screen_.set_color(f, b);
}

void Console::clear_screen() {
    screen_.clear();
}

void Console::print_text(std::string_view text) {
    screen_.print_text(text);
    device_->text_written(text, true);
    present_now_and_then();
}

void Console::print_flowing(std::string_view text) {
    screen_.print_flowing(text);
    device_->text_written(text, false);
    present_now_and_then();
}

void Console::print_line(std::string_view text) {
    screen_.print_line(text);
    if (!text.empty()) device_->text_written(text, true);
    device_->line_ended();
    present_now_and_then();
}

void Console::tab_to(int col) {
    const bool new_row = screen_.cursor_col() > col;
    const int from = new_row ? 1 : screen_.cursor_col();
    screen_.tab_to(col);
    if (new_row) device_->line_ended();
    if (col > from) device_->text_written(std::string(col - from, ' '), false);
}

void Console::present() {
    last_present_ = std::chrono::steady_clock::now();
    if (screen_.version() == shown_version_) return;
    shown_version_ = screen_.version();
    device_->present(screen_);
}

void Console::present_now_and_then() {
    if (std::chrono::steady_clock::now() - last_present_ >= present_interval) present();
}

KeyCode Console::read_key() {
    present();
    check_stop();
    const KeyCode key = device_->poll_key();
    // Ctrl-C read as a key ends the program as the terminal's own Ctrl-C does.
    if (key.is_char(key::ctrl_c)) throw ProgramEnd{128 + SIGINT, SIGINT};
    return key;
}

KeyCode Console::wait_key() {
    for (;;) {
        if (const KeyCode key = read_key(); !key.empty()) return key;
        device_->wait_for_key(-1);
    }
}

KeyCode Console::wait_key_for(double seconds) {
    if (!(seconds > 0)) seconds = 0;  // NaN too
    double last = device_->seconds_since_midnight();
    double waited = 0;
    for (;;) {
        if (const KeyCode key = read_key(); !key.empty()) return key;
        if (waited >= seconds) {
            // A key that was already waiting counts at this wait, however short it is: a
            // lone ESC is told apart only by the silence after it, so that silence is waited.
            if (!device_->key_in_progress()) return {};
            device_->wait_for_key(-1);
            continue;
        }
        device_->wait_for_key(seconds - waited);
        const double now = device_->seconds_since_midnight();
        double step = now - last;
        if (step < 0) step += seconds_per_day;  // the clock passed midnight
        waited += step;
        last = now;
    }
}

void Console::pause_or_key(Number seconds) {
    wait_key_for(seconds);
}

void Console::tone(int hz, int ticks) {
    present();
    device_->tone(hz, ticks);
}

void Console::beep() {
    present();
    device_->beep();
}

Number Console::seconds_since_midnight() {
    // The clock of the program counts in hundredths of a second.
    return static_cast<Number>(std::floor(device_->seconds_since_midnight() * 100.0) / 100.0);
}

}  // namespace vorn
