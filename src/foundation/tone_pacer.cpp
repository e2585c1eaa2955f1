#include "foundation/tone_pacer.h"

#include <algorithm>

#include "foundation/clock.h"

namespace vorn {

TonePacer::Clock::duration TonePacer::length_of(int ticks) {
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(ticks / timer_ticks_per_second));
}

bool TonePacer::request(int hz, int ticks, Clock::time_point now) {
    if (hz == 0) ticks = beep_ticks;
    if (ticks <= 0) return false;
    // A held key or a paste asks for the same tone again before the burst has gone quiet;
    // the quiet counts from the last asking, so a burst lasts as long as the keys come.
    const bool repeat =
        run_ > 0 && hz == last_hz_ && ticks == last_ticks_ && now - last_request_ < burst_quiet;
    run_ = repeat ? run_ + 1 : 1;
    last_hz_ = hz;
    last_ticks_ = ticks;
    last_request_ = now;
    if (run_ > burst_tones || queue_.size() >= most_waiting) return false;

    const Clock::time_point start = std::max(now, free_at_);
    queue_.push_back({hz, ticks, start});
    free_at_ = start + std::max(length_of(ticks), spacing_);
    return true;
}

std::optional<TonePacer::Tone> TonePacer::take_due(Clock::time_point now) {
    if (queue_.empty() || queue_.front().start > now) return std::nullopt;
    const Tone tone = queue_.front();
    queue_.pop_front();
    return tone;
}

std::optional<TonePacer::Clock::time_point> TonePacer::next_start() const {
    if (queue_.empty()) return std::nullopt;
    return queue_.front().start;
}

}  // namespace vorn
