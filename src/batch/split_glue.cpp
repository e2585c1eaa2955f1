#include "batch/split_glue.h"

#include <stdexcept>
namespace vorn {
void run_split(Console&, RecordFiles&, const SwitchSettings&) {
    throw std::logic_error("not built yet");
}
void run_glue(Console&, RecordFiles&, const SwitchSettings&) {
    throw std::logic_error("not built yet");
}
}  // namespace vorn
