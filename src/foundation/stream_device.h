#pragma once
// The console of a batch run: plain lines on standard output ended by "\n", no escape
// sequences and no wrapping; answers read as lines of standard input.

#include <cstdio>

#include "foundation/device.h"

namespace vorn {

class StreamDevice : public Device {
  public:
    StreamDevice(int in_fd = 0, std::FILE* out = stdout);
    ~StreamDevice() override;  // writes out what is buffered
    void present(const Screen&) override;
    void text_written(std::string_view text) override;  // code page to UTF-8, glyphs for controls
    void line_ended() override;
    KeyCode poll_key() override;
    void wait_for_key(double seconds) override;
    double seconds_since_midnight() override;
    void tone(int hz, int ticks) override;
    void beep() override;
    bool reads_lines() const override { return true; }
    std::string read_line() override;
    bool asks_for_enter() const override;  // only when the input is a terminal
    // Written on standard error when the output is not a terminal, where nobody sees the
    // report at once.
    void note_failure(std::string_view line) override;

  private:
    int read_byte();  // -1 at the end of the input

    int in_fd_;
    std::FILE* out_;
    bool echoed_line_end_ = false;  // the terminal showed the line end of the last answer
};

}  // namespace vorn
