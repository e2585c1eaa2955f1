#include "foundation/stream_device.h"

#include <stdexcept>
namespace vorn {
StreamDevice::StreamDevice(int in_fd, std::FILE* out) : in_fd_(in_fd), out_(out) {}
void StreamDevice::present(const Screen&) {}
void StreamDevice::text_written(std::string_view) {
    throw std::logic_error("not built yet");
}
void StreamDevice::line_ended() {
    throw std::logic_error("not built yet");
}
KeyCode StreamDevice::poll_key() {
    throw std::logic_error("not built yet");
}
void StreamDevice::wait_for_key(double) {
    throw std::logic_error("not built yet");
}
double StreamDevice::seconds_since_midnight() {
    throw std::logic_error("not built yet");
}
void StreamDevice::tone(int, int) {}
void StreamDevice::beep() {}
std::string StreamDevice::read_line() {
    throw std::logic_error("not built yet");
}
}  // namespace vorn
