#pragma once
// The device of a real terminal: raw keys, the grid drawn on the main screen at the top left
// with only changed cells sent (terminal_frame.h), tones (terminal_tones.h), and the terminal
// restored on every end (signals.h).

#include <memory>

#include "foundation/device.h"

namespace vorn {

class TerminalDevice : public Device {
  public:
    // Puts the terminal in raw mode and installs the handlers that restore it (and the
    // handlers of SIGINT, SIGTERM, SIGHUP and SIGQUIT that ask the program to stop).
    static std::unique_ptr<TerminalDevice> open();
    // The same on other descriptors (a pseudo-terminal in a test); one device at a time.
    static std::unique_ptr<TerminalDevice> open(int in_fd, int out_fd);
    ~TerminalDevice() override;  // restores the terminal
    // Restores modes, colours and the cursor (shown, below the last row used); idempotent.
    void restore();

    void present(const Screen& screen) override;
    KeyCode poll_key() override;
    void wait_for_key(double seconds) override;
    bool key_in_progress() const override;
    double seconds_since_midnight() override;
    void tone(int hz, int ticks) override;
    void beep() override;

    struct Impl;

  private:
    TerminalDevice(int in_fd, int out_fd);
    std::unique_ptr<Impl> impl_;
};

}  // namespace vorn
