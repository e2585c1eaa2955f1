#pragma once
// The console every screen uses: the model grid with its printing rules, the keyboard, the
// clock and the speaker, all through one device.
//
// Every key the console reads, whether waiting or not, is looked at first: Ctrl-C (character
// 3) ends the program at once by throwing ProgramEnd for SIGINT. Nothing is written then;
// the terminal device, when main restores it, leaves the screen as it stands and puts the
// shell below the last row used. Every wait also ends the program when a signal asked for it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/device.h"
#include "foundation/key_code.h"
#include "foundation/number.h"
#include "foundation/screen.h"

namespace vorn {

class Console {
  public:
    explicit Console(Device& device);

    Device& device() { return *device_; }
    // Moves the console to another device (a batch run that goes on interactively); the new
    // device is shown the whole grid at the next present.
    void set_device(Device& device);
    Screen& screen() { return screen_; }
    const Screen& screen() const { return screen_; }

    // RunFailure 5 (location where::console_locate) for a row or column out of range.
    void locate(std::optional<int> row, std::optional<int> col,
                std::optional<bool> cursor_visible = std::nullopt);
    // Numbers as the program holds them, rounded; RunFailure 5 (where::console_color)
    // outside 0..15 or beyond the range of a whole number.
    void set_color(Number fg, Number bg);
    void clear_screen();
    // The device is told of the text itself and of the explicit line ends; a stream device
    // counts the columns of its own 80-column row and starts its new rows by the same rules
    // (it cannot follow the model, which a typed answer echoed by a terminal does not move).
    void print_text(std::string_view text);
    // As print_text, but with no line end put before a text that does not fit (a prompt).
    void print_flowing(std::string_view text);
    void print_line(std::string_view text = {});
    void tab_to(int col);
    int cursor_row() const { return screen_.cursor_row(); }
    int cursor_col() const { return screen_.cursor_col(); }

    // Never waits: the key waiting, or an empty KeyCode.
    KeyCode read_key();
    // Waits for a key, sleeping between looks.
    KeyCode wait_key();
    // Waits at most `seconds` for a key; an empty KeyCode when the time ran out. It looks at
    // least once, so 0 still takes a waiting key (a lone ESC too, which the device tells
    // apart from a key's sequence only after a short silence). The time is counted across midnight,
    // where the clock goes back to 0, so a wait that spans it lasts its full length.
    KeyCode wait_key_for(double seconds);
    // Until a key arrives (used up) or `seconds` have passed; 0 or less still takes a
    // waiting key.
    void pause_or_key(Number seconds);

    void tone(int hz, int ticks);
    void beep();
    Number seconds_since_midnight();

    // Shows the grid on the device when it changed since it was last shown (the console also
    // does this before every look at the keyboard and, at most every few hundredths of a
    // second, while a long run prints).
    void present();

  private:
    void present_now_and_then();

    Device* device_;
    Screen screen_;
    std::uint64_t shown_version_ = ~std::uint64_t{0};
    std::chrono::steady_clock::time_point last_present_{};
};

}  // namespace vorn
