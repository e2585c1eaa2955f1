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

// Two bells closer together than this are heard as one (some terminals even drop the
// second), so on a terminal with only its bell each tone rings this long after the last.
constexpr auto bell_spacing = std::chrono::milliseconds(300);

void sleep_for(std::chrono::steady_clock::duration left) {
    if (left <= std::chrono::steady_clock::duration::zero()) return;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    struct timespec t {};
    t.tv_sec = ns / 1000000000;
    t.tv_nsec = ns % 1000000000;
    nanosleep(&t, nullptr);
}

}  // namespace

TonePlayer::TonePlayer(int out_fd) : out_fd_(out_fd) {
    int kb_type = 0;
    console_tones_ = ioctl(out_fd, KDGKBTYPE, &kb_type) == 0;
    // The speaker plays one tone after the other at their lengths; the bell needs room.
    if (!console_tones_) pacer_.set_spacing(bell_spacing);
}

void TonePlayer::play(int hz, int ticks) {
    pacer_.request(hz, ticks, Clock::now());
    sound_due();
}

void TonePlayer::sound_due() {
    while (const auto tone = pacer_.take_due(Clock::now())) sound(*tone);
}

int TonePlayer::ms_to_next() const {
    const auto start = pacer_.next_start();
    if (!start) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*start - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(std::min<long long>(left, 60000));
}

void TonePlayer::finish() {
    while (g_stop_signal.load() == 0) {
        const auto start = pacer_.next_start();
        if (!start) return;
        sleep_for(*start - Clock::now());
        sound_due();
    }
}

void TonePlayer::sound(const TonePacer::Tone& tone) {
    if (console_tones_ && tone.hz >= 20 && tone.hz <= 32767) {
        // The console's speaker: the pitch as a divisor of the timer clock, the length in ms.
        // The kernel ends the tone itself; the next is started when this one has had its time.
        const auto ms = static_cast<unsigned>(
            std::chrono::round<std::chrono::milliseconds>(TonePacer::length_of(tone.ticks))
                .count());
        const unsigned long arg =
            (std::min(ms, 0xffffu) << 16) | (timer_clock_hz / static_cast<unsigned>(tone.hz));
        if (ioctl(out_fd_, KDMKTONE, arg) == 0) return;
        // A console that refuses its speaker: the bell from here on, with the bell's room.
        console_tones_ = false;
        pacer_.set_spacing(bell_spacing);
    }
    // The beep, or no speaker of our own: the bell.
    write_all(out_fd_, "\a", 1);
}

}  // namespace vorn
