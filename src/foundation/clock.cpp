/*
 * Turns the system's real-time clock into seconds of the local day, fraction included.
 */
#include "foundation/clock.h"

#include <time.h>

namespace vorn {

double local_seconds_since_midnight() {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm local {};
    localtime_r(&now.tv_sec, &local);
    // Clock fields, not elapsed time: 01:02:03.5 gives 3600 + 120 + 3 + 0.5 = 3723.5, even after a
    // daylight-saving shift.
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
           static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace vorn
