#pragma once
// The clocks the program's timings come from: the time of day, and the PC's timer, whose
// ticks measure a tone's length and whose input clock divided down gives its pitch.

namespace vorn {

inline constexpr double seconds_per_day = 86400.0;
inline constexpr double timer_ticks_per_second = 18.2;
inline constexpr unsigned timer_clock_hz = 1193180;

// Seconds since local midnight by the system's clock, with fractions; back to 0 at midnight.
double local_seconds_since_midnight();

}  // namespace vorn
