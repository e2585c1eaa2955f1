#include "editor/transform.h"

#include <stdexcept>
namespace vorn {
LoopEntry run_transformation(Editor&) {
    throw std::logic_error("not built yet");
}
void rebuild_record(EditorState&, const LookupTable&, std::string_view, std::string&) {
    throw std::logic_error("not built yet");
}
void draw_progress_frame(Editor&) {
    throw std::logic_error("not built yet");
}
void advance_progress(Editor&) {
    throw std::logic_error("not built yet");
}
void complete_progress(Editor&) {
    throw std::logic_error("not built yet");
}
LoopEntry show_completion(Editor&) {
    throw std::logic_error("not built yet");
}
}  // namespace vorn
