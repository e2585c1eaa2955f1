#include "editor/lookup.h"

#include <stdexcept>
namespace vorn {
std::string read_lookup_item(RecordFile&, int) {
    throw std::logic_error("not built yet");
}
LoopEntry load_lookup_table(Editor&) {
    throw std::logic_error("not built yet");
}
void apply_lookup(EditorState&, const LookupTable&, std::string&) {
    throw std::logic_error("not built yet");
}
}  // namespace vorn
