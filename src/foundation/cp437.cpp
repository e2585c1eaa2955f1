#include "foundation/cp437.h"

#include <stdexcept>
namespace vorn {
char32_t cp437_to_unicode(std::uint8_t) {
    throw std::logic_error("not built yet");
}
std::optional<std::uint8_t> unicode_to_cp437(char32_t) {
    throw std::logic_error("not built yet");
}
std::string cp437_to_utf8(std::string_view) {
    throw std::logic_error("not built yet");
}
std::string name_to_utf8(std::string_view) {
    throw std::logic_error("not built yet");
}
std::string utf8_to_cp437(std::string_view) {
    throw std::logic_error("not built yet");
}
void append_utf8(std::string&, char32_t) {
    throw std::logic_error("not built yet");
}
}  // namespace vorn
