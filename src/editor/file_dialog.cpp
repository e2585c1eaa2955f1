#include "editor/file_dialog.h"

#include <stdexcept>
namespace vorn {
LoopEntry file_dialog(Editor&) {
    throw std::logic_error("not built yet");
}
}  // namespace vorn
