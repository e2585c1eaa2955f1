#include "foundation/stop.h"
namespace vorn {
std::atomic<int> g_stop_signal{0};
}  // namespace vorn
