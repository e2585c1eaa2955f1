#pragma once
// The console of a batch run: plain lines on standard output ended by "\n", no escape
// sequences; answers read as lines of standard input. It counts the columns of an 80-column
// console from column 1 (where the shell leaves the cursor) and ends a line exactly where
// that console would start a new row: a text that does not fit on the rest of the row goes
// on the next, a full row goes on at the next. So the text reads as on the 80x25 screen on
// a terminal of any width, in a pipe and in a file alike; rows are never filled with blanks.

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "foundation/device.h"

namespace vorn {

class StreamDevice : public Device {
  public:
    StreamDevice(int in_fd = 0, std::FILE* out = stdout);
    ~StreamDevice() override;  // writes out what is buffered
    void present(const Screen&) override;
    // Code page to UTF-8, glyphs for controls; on a terminal of another character set, that
    // set's characters (terminal_charset.h).
    void text_written(std::string_view text, bool starts_row_if_long) override;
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
    void check_written();

    int in_fd_;
    std::FILE* out_;
    bool echoed_line_end_ = false;  // the terminal showed the line end of the last answer
    int col_ = 1;  // where the next character goes; one past the last column on a full row
    // The bytes of each code-page byte on an output terminal that does not speak UTF-8.
    std::unique_ptr<std::array<std::string, 256>> glyphs_;
    bool gone_ = false;  // the output's reader has gone
};

}  // namespace vorn
