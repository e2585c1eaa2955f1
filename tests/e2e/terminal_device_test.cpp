// The terminal device in this process, drawing into a pseudo-terminal that libvterm reads.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "foundation/cp437.h"
#include "foundation/screen.h"
#include "foundation/stop.h"
#include "foundation/terminal.h"
#include "foundation/tone_pacer.h"
#include "support/pty_harness.h"

namespace {

using namespace vorn;
using namespace vorn::e2e;

PtyOptions no_program() {
    PtyOptions options;
    options.program.clear();
    return options;
}

class TerminalDeviceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_stop_signal.store(0);
        // The device takes its character set from this process's locale, as the program does.
        setenv("LC_ALL", "C.UTF-8", 1);
        device = TerminalDevice::open(pty.terminal_fd(), pty.terminal_fd());
    }
    void TearDown() override {
        device.reset();
        g_stop_signal.store(0);
    }
    // Shows the screen and reads what the device wrote.
    std::string show(const Screen& screen) {
        const std::size_t before = pty.output().size();
        device->present(screen);
        pty.pump(0);
        pty.settle(20);
        return pty.output().substr(before);
    }
    // Waits (in the device's own poll) until a key is decoded.
    KeyCode next_key() {
        for (int i = 0; i < 200; ++i) {
            if (const KeyCode key = device->poll_key(); !key.empty()) return key;
            device->wait_for_key(0.05);
        }
        return {};
    }

    PtySession pty{no_program()};
    std::unique_ptr<TerminalDevice> device;
};

TEST_F(TerminalDeviceTest, DrawsTheGridWithDosColours) {
    Screen screen;
    screen.set_color(14, 1);  // yellow on blue
    screen.clear();
    screen.locate(3, 10);
    screen.print_text("Hello");
    screen.set_color(0, 7);  // reverse
    screen.locate(25, 76);
    screen.print_text("End");
    show(screen);
    EXPECT_TRUE(pty.wait_for_text("Hello", 3, 10));
    const ScreenCell h = pty.cell(3, 10);
    EXPECT_EQ(h.fg, 14);
    EXPECT_EQ(h.bg, 1);
    EXPECT_EQ(h.ansi_bg, 4);  // DOS blue is the terminal's colour 4
    EXPECT_EQ(pty.cell(1, 1).bg, 1);
    EXPECT_EQ(pty.cell(25, 80).bg, 1);
    EXPECT_EQ(pty.cell(25, 76).fg, 0);
    EXPECT_EQ(pty.cell(25, 76).bg, 7);
    EXPECT_TRUE(pty.wait_for_text("End", 25, 76));
    // The cursor stands where the model's does.
    EXPECT_EQ(pty.cursor_row(), 25);
    EXPECT_EQ(pty.cursor_col(), 79);
    EXPECT_TRUE(pty.cursor_visible());
    EXPECT_FALSE(pty.alternate_screen_used());
}

TEST_F(TerminalDeviceTest, EveryColourInItsPlace) {
    Screen screen;
    for (int c = 0; c < 16; ++c) {
        screen.set_color(c, 15 - c);
        screen.locate(1, c + 1);
        screen.print_text("x");
    }
    show(screen);
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(pty.cell(1, c + 1).fg, c) << c;
        EXPECT_EQ(pty.cell(1, c + 1).bg, 15 - c) << c;
    }
    EXPECT_EQ(pty.cell(1, 5).ansi_fg, 1);  // DOS red is ANSI 1
    EXPECT_EQ(pty.cell(1, 7).ansi_fg, 3);  // DOS brown is ANSI yellow
}

TEST_F(TerminalDeviceTest, EveryCodePageByteShowsAsItsGlyph) {
    Screen screen;
    for (int b = 0; b < 256; ++b) {
        screen.locate(1 + b / 64, 1 + b % 64);
        const char byte = static_cast<char>(b);
        screen.print_text(std::string_view(&byte, 1));
    }
    // A record that tries to set the title, ring, clear the screen and move the cursor.
    screen.locate(10, 1);
    screen.print_text(
        "\x1b]0;pwned\x07\x1b[2J\x1b[H\r\n\b\x9b"
        "1m");
    const std::string sent = show(screen);
    for (int b = 0; b < 256; ++b) {
        const char32_t expected = b == 0 ? U' ' : cp437_to_unicode(static_cast<std::uint8_t>(b));
        EXPECT_EQ(pty.cell(1 + b / 64, 1 + b % 64).ch, expected) << "byte " << b;
    }
    EXPECT_EQ(pty.title(), "");
    EXPECT_EQ(pty.bells(), 0);
    EXPECT_TRUE(
        pty.wait_for_text("\u2190]0;pwned\u2022\u2190[2J\u2190[H\u266a\u25d9\u25d8", 10, 1));
    // No control byte but ESC (for the device's own sequences) reaches the terminal.
    for (const unsigned char c : sent) {
        EXPECT_TRUE(c >= 0x20 || c == 0x1b) << "control byte " << int(c);
    }
}

TEST_F(TerminalDeviceTest, SendsOnlyWhatChanged) {
    Screen screen;
    screen.clear();
    screen.print_text("first line");
    const std::string full = show(screen);
    EXPECT_GT(full.size(), 2000u);  // the first screen is drawn whole

    screen.locate(12, 40);
    screen.print_text("Q");
    const std::string update = show(screen);
    EXPECT_LT(update.size(), 40u) << update;
    EXPECT_NE(update.find('Q'), std::string::npos);
    EXPECT_TRUE(pty.wait_for_text("Q", 12, 40));
    EXPECT_TRUE(pty.wait_for_text("first line", 1, 1));

    EXPECT_EQ(show(screen), "");  // nothing changed, nothing sent
}

TEST_F(TerminalDeviceTest, HiddenCursorAsTheModelSays) {
    Screen screen;
    screen.locate(5, 5, false);
    show(screen);
    EXPECT_FALSE(pty.cursor_visible());
    screen.locate(6, 7, true);
    show(screen);
    EXPECT_TRUE(pty.cursor_visible());
    EXPECT_EQ(pty.cursor_row(), 6);
    EXPECT_EQ(pty.cursor_col(), 7);
}

TEST_F(TerminalDeviceTest, DecodesTypedKeys) {
    pty.type("a\x1b[D\x1b[1;5C\x7f\r\xc3\xa9");
    EXPECT_EQ(next_key(), KeyCode::character('a'));
    EXPECT_EQ(next_key(), KeyCode::extended(75));
    EXPECT_EQ(next_key(), KeyCode::extended(116));
    EXPECT_EQ(next_key(), KeyCode::character(8));
    EXPECT_EQ(next_key(), KeyCode::character(13));
    EXPECT_EQ(next_key(), KeyCode::character(130));
    EXPECT_TRUE(device->poll_key().empty());
    // A lone ESC comes out once the short silence after it has passed.
    pty.type("\x1b");
    EXPECT_EQ(next_key(), KeyCode::character(27));
}

TEST_F(TerminalDeviceTest, RestoresTheTerminal) {
    Screen screen;
    screen.set_color(15, 4);
    screen.clear();
    screen.locate(25, 1, false);
    screen.print_text("Percent Completed:");  // text on the last row
    show(screen);
    device.reset();
    pty.pump(50);
    EXPECT_TRUE(pty.terminal_restored());
    EXPECT_TRUE(pty.cursor_visible());
    EXPECT_EQ(pty.cursor_col(), 1);
    EXPECT_EQ(pty.cursor_row(), 25);   // moved on a line below the last row
    EXPECT_EQ(pty.cell(24, 1).bg, 4);  // the screen scrolled up one row, still shown
    EXPECT_TRUE(pty.wait_for_text("Percent Completed:", 24, 1));
}

// The screen's background is not text: a report that ends high on a coloured screen keeps
// its first row, and the cursor goes right below the report.
TEST_F(TerminalDeviceTest, RestoreGoesBelowTheLastTextNotTheLastColouredRow) {
    Screen screen;
    screen.set_color(15, 1);
    screen.clear();
    screen.print_line("The file: first row of a report");
    screen.print_line("second row");
    show(screen);
    device.reset();
    pty.pump(50);
    EXPECT_TRUE(pty.terminal_restored());
    EXPECT_EQ(pty.cursor_row(), 3);
    EXPECT_TRUE(pty.wait_for_text("The file: first row of a report", 1, 1));
}

TEST_F(TerminalDeviceTest, RestorePlacesTheCursorBelowTheLastRowUsed) {
    Screen screen;
    screen.locate(7, 30);
    screen.print_text("last words");
    screen.locate(1, 1);
    show(screen);
    device->restore();
    device->restore();  // twice is harmless
    pty.pump(50);
    EXPECT_TRUE(pty.terminal_restored());
    EXPECT_EQ(pty.cursor_row(), 8);
    EXPECT_EQ(pty.cursor_col(), 1);
    EXPECT_TRUE(pty.wait_for_text("last words", 7, 30));
}

TEST_F(TerminalDeviceTest, ASmallTerminalWaitsWithANotice) {
    Screen screen;
    screen.print_text("program text");
    show(screen);
    pty.resize(20, 70);
    kill(getpid(), SIGWINCH);
    std::thread program([&] { device->present(screen); });
    EXPECT_TRUE(pty.wait_for_text("70 columns by 20 rows"));
    EXPECT_TRUE(pty.wait_for_text("80 by 25"));
    pty.resize(30, 100);
    kill(getpid(), SIGWINCH);
    program.join();  // the present ends once the terminal is large enough
    EXPECT_TRUE(pty.wait_for_text("program text", 1, 1));
    EXPECT_TRUE(pty.wait_for_text_gone("80 by 25"));
}

TEST_F(TerminalDeviceTest, EachToneRingsItsOwnBellAndNoneHoldsTheProgram) {
    const auto asked = std::chrono::steady_clock::now();
    device->tone(1000, 1);
    device->tone(2000, 1);
    device->tone(3000, 2);
    for (int i = 0; i < 2000; ++i) device->beep();  // a burst of one refusal
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(50));
    // The device sounds each tone at its time while the program waits for keys.
    const std::size_t expected = 3 + vorn::TonePacer::burst_tones;
    for (int i = 0; i < 300 && pty.bell_times().size() < expected; ++i) {
        device->poll_key();
        device->wait_for_key(0.01);
        pty.pump(0);
    }
    pty.settle(700);
    device->wait_for_key(0.01);
    pty.pump(0);
    const std::vector<double>& times = pty.bell_times();
    ASSERT_EQ(times.size(), expected);
    for (std::size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], 0.15) << i;
}

TEST_F(TerminalDeviceTest, ClockIsTheTimeOfDay) {
    const double now = device->seconds_since_midnight();
    EXPECT_GE(now, 0.0);
    EXPECT_LT(now, 86400.0);
}

}  // namespace
