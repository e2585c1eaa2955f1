#include "foundation/console.h"

#include <stdexcept>
namespace vorn {
Console::Console(Device& device) : device_(&device) {}
void Console::set_device(Device& device) {
    device_ = &device;
}
void Console::locate(std::optional<int>, std::optional<int>, std::optional<bool>) {
    throw std::logic_error("not built yet");
}
void Console::set_color(Number, Number) {
    throw std::logic_error("not built yet");
}
void Console::clear_screen() {
    throw std::logic_error("not built yet");
}
void Console::print_text(std::string_view) {
    throw std::logic_error("not built yet");
}
void Console::print_line(std::string_view) {
    throw std::logic_error("not built yet");
}
void Console::tab_to(int) {
    throw std::logic_error("not built yet");
}
KeyCode Console::read_key() {
    throw std::logic_error("not built yet");
}
KeyCode Console::wait_key() {
    throw std::logic_error("not built yet");
}
KeyCode Console::wait_key_for(double) {
    throw std::logic_error("not built yet");
}
void Console::pause_or_key(Number) {
    throw std::logic_error("not built yet");
}
void Console::tone(int, int) {
    throw std::logic_error("not built yet");
}
void Console::beep() {
    throw std::logic_error("not built yet");
}
Number Console::seconds_since_midnight() {
    throw std::logic_error("not built yet");
}
void Console::present() {}
}  // namespace vorn
