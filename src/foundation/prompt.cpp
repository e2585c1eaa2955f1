#include "foundation/prompt.h"

#include <stdexcept>
namespace vorn {
Number prompt_number(Console&, std::string_view, PromptOptions) {
    throw std::logic_error("not built yet");
}
std::string prompt_word(Console&, std::string_view, PromptOptions) {
    throw std::logic_error("not built yet");
}
std::string prompt_line(Console&, std::string_view) {
    throw std::logic_error("not built yet");
}
}  // namespace vorn
