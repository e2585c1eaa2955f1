#include "foundation/terminal.h"

#include <stdexcept>
namespace vorn {
struct TerminalDevice::Impl {};
bool terminal_available() {
    return false;
}
bool terminal_is_monochrome() {
    return false;
}
std::unique_ptr<TerminalDevice> TerminalDevice::open() {
    throw std::logic_error("not built yet");
}
TerminalDevice::TerminalDevice() = default;
TerminalDevice::~TerminalDevice() = default;
void TerminalDevice::restore() {}
void TerminalDevice::present(const Screen&) {
    throw std::logic_error("not built yet");
}
KeyCode TerminalDevice::poll_key() {
    throw std::logic_error("not built yet");
}
void TerminalDevice::wait_for_key(double) {
    throw std::logic_error("not built yet");
}
double TerminalDevice::seconds_since_midnight() {
    throw std::logic_error("not built yet");
}
void TerminalDevice::tone(int, int) {
    throw std::logic_error("not built yet");
}
void TerminalDevice::beep() {
    throw std::logic_error("not built yet");
}
bool TerminalDevice::monochrome() const {
    return false;
}
}  // namespace vorn
