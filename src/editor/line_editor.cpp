#include "editor/line_editor.h"

#include <stdexcept>
namespace vorn {
void edit_line(Editor&) {
    throw std::logic_error("not built yet");
}
void show_please_wait(Editor&) {
    throw std::logic_error("not built yet");
}
}  // namespace vorn
