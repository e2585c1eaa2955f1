#include "editor/menu.h"

#include <stdexcept>
namespace vorn {
LoopEntry run_operation_menu(Editor&) {
    throw std::logic_error("not built yet");
}
void quit_without_output(Editor&) {
    throw std::logic_error("not built yet");
}
LoopEntry reject_choice(Editor&) {
    throw std::logic_error("not built yet");
}
}  // namespace vorn
