#include "foundation/switches.h"

#include <stdexcept>
namespace vorn {
std::string prepare_command_line(const std::vector<std::string>&) {
    throw std::logic_error("not built yet");
}
SwitchSettings read_switches(std::string_view, bool, Console&) {
    throw std::logic_error("not built yet");
}
}  // namespace vorn
