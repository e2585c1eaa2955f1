#include "editor/viewer.h"

#include <stdexcept>
namespace vorn {
LoopEntry start_viewer(Editor&) {
    throw std::logic_error("not built yet");
}
void show_record(Editor&) {
    throw std::logic_error("not built yet");
}
void draw_ruler(Editor&) {
    throw std::logic_error("not built yet");
}
void seek_record(Editor&) {
    throw std::logic_error("not built yet");
}
void seek_and_redraw(Editor&) {
    throw std::logic_error("not built yet");
}
}  // namespace vorn
