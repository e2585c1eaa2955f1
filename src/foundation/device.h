#pragma once
// What a console talks to: a place to show the grid, a keyboard, a clock and a speaker.
// The terminal device serves a real terminal, the stream device a batch run on standard
// output, the scripted device the tests.

#include <optional>
#include <string>
#include <string_view>

#include "foundation/key_code.h"
#include "foundation/screen.h"

namespace vorn {

class Device {
  public:
    virtual ~Device() = default;

    // Show the grid as it now stands (a terminal sends only the changed cells).
    virtual void present(const Screen& screen) = 0;
    // A text was written / a line was ended on the model: a stream device writes it as plain
    // output; a grid device ignores it and shows the grid on present. `starts_row_if_long`:
    // the text was printed by the rule that a text longer than the rest of the row starts a
    // new row (print_text), not flowed on from the cursor (a prompt).
    virtual void text_written(std::string_view /*text*/, bool /*starts_row_if_long*/) {}
    virtual void line_ended() {}

    // A key if one is waiting; never waits.
    virtual KeyCode poll_key() = 0;
    // Sleeps until a key may be waiting or `seconds` have passed, whichever comes first,
    // without using the processor (the system's poll). A scripted device moves its clock on.
    virtual void wait_for_key(double seconds) = 0;
    // Whether bytes have arrived that are not yet a key: a lone ESC, or the start of a key's
    // sequence, told apart only by a short silence after them. wait_for_key(-1) then waits
    // no longer than that silence.
    virtual bool key_in_progress() const { return false; }

    // Seconds since midnight, with hundredths; back to 0 at midnight.
    virtual double seconds_since_midnight() = 0;
    // A tone of `hz` for `ticks` clock ticks (18.2 a second), and the warning beep. Never
    // holds the program: the device sounds the tones one after the other, each for its own
    // length, and keeps a burst of one tone asked for again and again to a few.
    virtual void tone(int hz, int ticks) = 0;
    virtual void beep() = 0;

    // A stream device reads an answer as a whole line of standard input (end of input counts
    // as an empty line) and echoes nothing: the prompts ask it instead of reading keys.
    virtual bool reads_lines() const { return false; }
    virtual std::string read_line() { return {}; }
    // Whether a wait for ENTER is to be read at all: a script's input (a file, a pipe) is not
    // read for it, so that the lines it holds stay for the script, and the run goes on.
    virtual bool asks_for_enter() const { return true; }
    // A failure told in one line for whoever reads the error output of a script (the report
    // itself goes where the console shows it). "NAME: what went wrong (code C at L)".
    virtual void note_failure(std::string_view /*line*/) {}
};

}  // namespace vorn
