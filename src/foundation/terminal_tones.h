#pragma once
// Tones on a terminal: the Linux console's own speaker where there is one, else the
// terminal's bell, rung once for a burst of tones. A tone holds the program for its length.

#include <chrono>

namespace vorn {

class TonePlayer {
  public:
    // Tones for the terminal on `out_fd`; the speaker when it is a Linux virtual console.
    explicit TonePlayer(int out_fd);
    // A tone of `hz` for `ticks` of the PC timer (18.2 a second); a request to end cuts it short.
    void play(int hz, int ticks);

  private:
    using Clock = std::chrono::steady_clock;
    int out_fd_;
    bool console_tones_ = false;  // a Linux virtual console that plays tones itself
    Clock::time_point last_tone_end_{};
    bool rang_for_tones_ = false;
};

}  // namespace vorn
