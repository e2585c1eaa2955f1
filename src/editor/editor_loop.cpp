#include "editor/editor_loop.h"

#include <stdexcept>
namespace vorn {
void run_editor(Editor&, std::optional<RunFailure>) {
    throw std::logic_error("not built yet");
}
LoopEntry run_entry(Editor&, LoopEntry) {
    throw std::logic_error("not built yet");
}
LoopEntry recover(Editor&, const RunFailure&) {
    throw std::logic_error("not built yet");
}
void end_program(Editor&) {
    throw std::logic_error("not built yet");
}
LoopEntry loop_back(Editor&) {
    throw std::logic_error("not built yet");
}
}  // namespace vorn
