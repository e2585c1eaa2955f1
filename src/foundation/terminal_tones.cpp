#include "foundation/terminal_tones.h"

#include <linux/kd.h>
#include <sys/ioctl.h>
#include <time.h>

#include <algorithm>

#include "foundation/clock.h"
#include "foundation/signals.h"
#include "foundation/stop.h"

namespace vorn {

namespace {

// Tones closer together than this are one burst and ring the terminal's bell once.
constexpr auto bell_burst_gap = std::chrono::milliseconds(300);

}  // namespace

TonePlayer::TonePlayer(int out_fd) : out_fd_(out_fd) {
    int kb_type = 0;
    console_tones_ = ioctl(out_fd, KDGKBTYPE, &kb_type) == 0;
}

void TonePlayer::play(int hz, int ticks) {
    if (ticks <= 0) return;
    const double seconds = ticks / timer_ticks_per_second;
    const auto length =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    const auto start = Clock::now();
    bool played = false;
    if (console_tones_ && hz >= 20 && hz <= 32767) {
        // The console's speaker: the pitch as a divisor of the timer clock, the length in ms.
        const unsigned ms = static_cast<unsigned>(seconds * 1000.0 + 0.5);
        const unsigned long arg =
            (std::min(ms, 0xffffu) << 16) | (timer_clock_hz / static_cast<unsigned>(hz));
        played = ioctl(out_fd_, KDMKTONE, arg) == 0;
    }
    if (!played) {
        // No speaker of our own: the bell, once for a burst of tones.
        if (!rang_for_tones_ || start - last_tone_end_ > bell_burst_gap) {
            write_all(out_fd_, "\a", 1);
            rang_for_tones_ = true;
        }
    }
    // The tone holds the program for its own length, as the speaker did, and no longer; a
    // signal cuts it short.
    const auto end = start + length;
    while (g_stop_signal.load() == 0) {
        const auto left = end - Clock::now();
        if (left <= Clock::duration::zero()) break;
        struct timespec t {};
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        t.tv_sec = ns / 1000000000;
        t.tv_nsec = ns % 1000000000;
        nanosleep(&t, nullptr);
    }
    last_tone_end_ = Clock::now();
}

}  // namespace vorn
