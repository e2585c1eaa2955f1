#pragma once
// Tones on a terminal: the Linux console's own speaker where there is one, else the
// terminal's bell, once for each tone. Tones are paced here, by their own lengths and the
// bell's spacing, never by holding the program: a tone asked for returns at once and sounds
// when its time comes, at the next call of the device.

#include <chrono>

#include "foundation/tone_pacer.h"

namespace vorn {

class TonePlayer {
  public:
    // Tones for the terminal on `out_fd`; the speaker when it is a Linux virtual console.
    explicit TonePlayer(int out_fd);
    // A tone of `hz` for `ticks` of the PC timer (18.2 a second); hz 0 is the warning beep.
    // Queued behind the tones still to sound; never waits.
    void play(int hz, int ticks);
    // Sounds every tone whose time has come.
    void sound_due();
    // Milliseconds until the next waiting tone is due (0 when one is due now), -1 when no
    // tone waits: a wait for keys wakes up for it.
    int ms_to_next() const;
    // Sounds the tones still waiting, each at its time (the program's end); a request to
    // end cuts it short.
    void finish();

  private:
    using Clock = std::chrono::steady_clock;
    void sound(const TonePacer::Tone& tone);

    int out_fd_;
    bool console_tones_ = false;  // a Linux virtual console that plays tones itself
    TonePacer pacer_;
};

}  // namespace vorn
