#include "foundation/failure_report.h"

#include <stdexcept>

namespace vorn {

void general_report(Console&, RecordFiles&, const RunFailure&) {
    throw std::logic_error("not built yet");
}

}  // namespace vorn
