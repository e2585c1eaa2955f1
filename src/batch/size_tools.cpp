#include "batch/size_tools.h"

#include <stdexcept>
namespace vorn {
std::string size_file_name(Number) {
    throw std::logic_error("not built yet");
}
void run_size_test(Console&, RecordFiles&, const SwitchSettings&) {
    throw std::logic_error("not built yet");
}
void run_size_fix(Console&, RecordFiles&, const SwitchSettings&) {
    throw std::logic_error("not built yet");
}
}  // namespace vorn
