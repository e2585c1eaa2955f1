#pragma once
// When each tone sounds. Asking for a tone never holds the program: tones queue up and each
// starts when the one before has had its length, and on a terminal that has only its bell,
// no sooner than a spacing after the bell before, so that two tones ring as two bells. A
// burst of one tone asked for again and again (a held key, a paste of refused characters)
// sounds a bounded number of times. Pure: the caller gives the time.

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>

namespace vorn {

class TonePacer {
  public:
    using Clock = std::chrono::steady_clock;

    struct Tone {
        int hz;     // 0 for the warning beep
        int ticks;  // clock ticks, 18.2 a second
        Clock::time_point start;
    };

    // Repeats of one tone closer together than this belong to one burst.
    static constexpr auto burst_quiet = std::chrono::milliseconds(500);
    // The tones of a burst that sound; enough for every sequence the program plays (two
    // equal tones at a seek that ends beyond the last record).
    static constexpr int burst_tones = 2;
    // Tones waiting at most; more only come from keys typed faster than tones sound.
    static constexpr std::size_t most_waiting = 8;
    // The warning beep takes as long as a tone of this many ticks.
    static constexpr int beep_ticks = 2;

    // `spacing`: the least time from the start of one tone to the start of the next, beyond
    // the tone's own length (a terminal's bell); zero paces the tones by their lengths.
    explicit TonePacer(Clock::duration spacing = Clock::duration::zero()) : spacing_(spacing) {}
    void set_spacing(Clock::duration spacing) { spacing_ = spacing; }

    // A tone asked for at `now` (hz 0: the beep, whose ticks do not matter). False when it
    // is left out: no length, a repeat beyond the bound of its burst, or too many waiting.
    bool request(int hz, int ticks, Clock::time_point now);
    // The first waiting tone whose start has come by `now`, taken off the queue.
    std::optional<Tone> take_due(Clock::time_point now);
    // When the first waiting tone starts; nothing when none waits.
    std::optional<Clock::time_point> next_start() const;
    bool waiting() const { return !queue_.empty(); }

    static Clock::duration length_of(int ticks);

  private:
    Clock::duration spacing_;
    std::deque<Tone> queue_;
    Clock::time_point free_at_{};  // when the last tone queued has had its time
    int last_hz_ = -1, last_ticks_ = -1;
    Clock::time_point last_request_{};
    int run_ = 0;  // tones asked for in the current burst
};

}  // namespace vorn
