#include "foundation/screen.h"

#include <stdexcept>
namespace vorn {
void Screen::locate(std::optional<int>, std::optional<int>, std::optional<bool>) {
    throw std::logic_error("not built yet");
}
void Screen::set_color(int, int) {
    throw std::logic_error("not built yet");
}
void Screen::clear() {
    throw std::logic_error("not built yet");
}
void Screen::print_text(std::string_view) {
    throw std::logic_error("not built yet");
}
void Screen::print_line(std::string_view) {
    throw std::logic_error("not built yet");
}
void Screen::line_end() {
    throw std::logic_error("not built yet");
}
void Screen::tab_to(int) {
    throw std::logic_error("not built yet");
}
int Screen::cursor_row() const {
    throw std::logic_error("not built yet");
}
int Screen::cursor_col() const {
    throw std::logic_error("not built yet");
}
std::string Screen::row_text(int) const {
    throw std::logic_error("not built yet");
}
}  // namespace vorn
