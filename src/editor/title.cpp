#include "editor/title.h"

#include <stdexcept>
namespace vorn {
void draw_box(Console&, int, int, int, int) {
    throw std::logic_error("not built yet");
}
bool demo_wait(Editor&) {
    throw std::logic_error("not built yet");
}
void show_title(Editor&) {
    throw std::logic_error("not built yet");
}
}  // namespace vorn
