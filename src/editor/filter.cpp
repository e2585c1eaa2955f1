#include "editor/filter.h"

#include <stdexcept>
namespace vorn {
LoopEntry run_filter(Editor&) {
    throw std::logic_error("not built yet");
}
}  // namespace vorn
