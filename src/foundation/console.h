#pragma once
// The console every screen uses: the model grid with its printing rules, the keyboard, the
// clock and the speaker, all through one device.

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
    // Moves the console to another device (a batch run that goes on interactively).
    void set_device(Device& device);
    Screen& screen() { return screen_; }
    const Screen& screen() const { return screen_; }

    // RunFailure 5 (location where::console) for a row or column out of range.
    void locate(std::optional<int> row, std::optional<int> col,
                std::optional<bool> cursor_visible = std::nullopt);
    // Numbers as the program holds them, rounded; RunFailure 5 outside 0..15.
    void set_color(Number fg, Number bg);
    void clear_screen();
    void print_text(std::string_view text);
    void print_line(std::string_view text = {});
    void tab_to(int col);
    int cursor_row() const { return screen_.cursor_row(); }
    int cursor_col() const { return screen_.cursor_col(); }

    // Never waits: the key waiting, or an empty KeyCode.
    KeyCode read_key();
    // Waits for a key, sleeping between looks.
    KeyCode wait_key();
    // Waits at most `seconds` for a key; an empty KeyCode when the time ran out. Ends also
    // when the clock passes midnight.
    KeyCode wait_key_for(double seconds);
    // Until a key arrives (used up) or `seconds` have passed; 0 still takes a waiting key.
    void pause_or_key(Number seconds);

    void tone(int hz, int ticks);
    void beep();
    Number seconds_since_midnight();

    // Shows the grid on the device now (the console also does this before every wait and,
    // throttled, while a long run prints).
    void present();

  private:
    Device* device_;
    Screen screen_;
};

}  // namespace vorn
