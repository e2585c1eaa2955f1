#include "foundation/number.h"

#include <stdexcept>
namespace vorn {
std::string number_text(Number) {
    throw std::logic_error("not built yet");
}
std::string format_number(Number) {
    throw std::logic_error("not built yet");
}
std::string format_integer(long) {
    throw std::logic_error("not built yet");
}
ScanResult scan_number(std::string_view, std::size_t) {
    throw std::logic_error("not built yet");
}
Number number_value(std::string_view) {
    throw std::logic_error("not built yet");
}
std::int16_t round_to_integer(Number) {
    throw std::logic_error("not built yet");
}
std::int32_t round_to_int32(Number) {
    throw std::logic_error("not built yet");
}
Number round_down(Number) {
    throw std::logic_error("not built yet");
}
}  // namespace vorn
