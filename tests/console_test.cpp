/*
 * Drives a Console through a scripted device, which supplies keys and a clock and records what it
 * is shown and the tones it is asked for. Text goes two ways, into a screen grid that the tests
 * read back with row_text and to the device as a stream, and the two may differ in their line
 * breaks. Waits are measured on the device's clock_, which some tests set by hand. Ctrl-C and a
 * stop signal leave a read as ProgramEnd, a value out of range as RunFailure. Tests that plan keys
 * queue them with type() and idle() before the call that reads them.
 */
#include "foundation/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/failure.h"
#include "foundation/stop.h"
#include "support/screen_text.h"
#include "support/scripted_device.h"

namespace vorn {
namespace {

// A scripted device that also keeps what a stream device would write.
struct StreamLog : ScriptedDevice {
    void text_written(std::string_view text, bool) override { out += text; }
    void line_ended() override { out += '\n'; }
    std::string out;
};

TEST(Console, TheDeviceHearsTheTextsAndExplicitLineEndsOnly) {
    StreamLog device;
    Console console(device);
    // From column 70 the 20 letters do not fit, so the grid puts them whole on row 2. The 85 that
    // follow start on row 3 and run over into row 4, and the line end leads to row 5. The stream
    // gets a line end only from print_line and from the tab that goes back, which is why its text
    // is so much shorter in lines.
    console.locate(1, 70);
    console.print_text(std::string(20, 'a'));  // the model starts a new row; the stream does not
    console.print_line(std::string(85, 'b'));  // the model wraps; the stream does not
    console.print_text("ab");
    console.tab_to(6);
    console.print_text("c");
    console.tab_to(3);  // past it: a line end, then blanks
    console.print_line();
    EXPECT_EQ(device.out, std::string(20, 'a') + std::string(85, 'b') + "\nab   c\n  \n");
    EXPECT_EQ(row_text(console.screen(), 2).substr(0, 20), std::string(20, 'a'));
    EXPECT_EQ(row_text(console.screen(), 5).substr(0, 6), "ab   c");
    EXPECT_EQ(console.cursor_row(), 7);
}

TEST(Console, TheGridIsShownBeforeEveryLookAtTheKeyboard) {
    ScriptedDevice device;
    Console console(device);
    console.print_text("hello");
    device.type("k");
    EXPECT_EQ(console.wait_key(), KeyCode::character('k'));
    // An ASSERT, because shown is dereferenced on the next line and is empty until a grid has been
    // presented.
    ASSERT_TRUE(device.shown.has_value());
    EXPECT_EQ(row_text(*device.shown, 1).substr(0, 5), "hello");
    const int presents = device.presents;
    // No key is waiting here, and read_key returns all the same, unlike wait_key.
    console.read_key();  // nothing changed: nothing sent again
    EXPECT_EQ(device.presents, presents);
    console.beep();
    console.print_text("!");
    console.tone(1000, 2);
    // The "!" was printed after the last key read, so it was the tone that brought the grid up to
    // date.
    EXPECT_EQ(row_text(*device.shown, 1).substr(0, 6), "hello!");
    // The beep is recorded as a tone with both values 0.
    EXPECT_EQ(device.tones, (std::vector<ToneRecord>{{0, 0}, {1000, 2}}));
}

TEST(Console, CtrlCEndsTheProgramFromAnyRead) {
    ScriptedDevice device;
    Console console(device);
    device.type("\x03");
    EXPECT_THROW(console.read_key(), ProgramEnd);
    device.type("\x03");
    try {
        console.pause_or_key(5);
        FAIL();
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.signal, 2);  // as the terminal's own Ctrl-C
        EXPECT_EQ(end.exit_status, 128 + 2);
    }
    // Puts three seconds before the key, so Ctrl-C arrives while wait_key is already waiting.
    device.idle(3);
    device.type("\x03");
    EXPECT_THROW(console.wait_key(), ProgramEnd);
}

TEST(Console, ASignalEndsAWait) {
    ScriptedDevice device;
    Console console(device);
    // Sets the global directly, as if signal 15 had arrived. No key is scripted, so the signal is
    // what has to end the wait; the exit status is again 128 plus its number.
    g_stop_signal = 15;
    try {
        console.wait_key_for(10);
        FAIL();
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.exit_status, 128 + 15);
        EXPECT_EQ(end.signal, 15);
    }
    // The variable is shared by all tests of the process; left at 15 it would end the waits of the
    // tests that follow.
    g_stop_signal = 0;
}

TEST(Console, WaitKeyWaitsAsLongAsItTakes) {
    ScriptedDevice device;
    Console console(device);
    device.idle(600);
    device.type("x");
    const double start = device.clock_;
    EXPECT_EQ(console.wait_key(), KeyCode::character('x'));
    EXPECT_GE(device.clock_ - start, 600);
    // With the script used up, the device ends the wait by throwing, where a real keyboard would
    // keep it waiting.
    EXPECT_THROW(console.wait_key(), ScriptEnded);
}

TEST(Console, PauseEndsByTimeOrByAKeyWhichItUsesUp) {
    ScriptedDevice device;
    Console console(device);
    double start = device.clock_;
    console.pause_or_key(3);
    EXPECT_GE(device.clock_ - start, 3.0);
    EXPECT_LT(device.clock_ - start, 3.1);

    device.idle(1);
    device.type("ab");
    start = device.clock_;
    console.pause_or_key(3);
    // The key comes after one second of the three, and the pause ends with it instead of running
    // on.
    EXPECT_LT(device.clock_ - start, 1.1);
    EXPECT_EQ(device.keys_left(), 1u);  // a used, b waits

    // A pause of 0, or below, still takes one waiting key, and only one.
    console.pause_or_key(0);
    EXPECT_EQ(device.keys_left(), 0u);
    device.type("cd");
    console.pause_or_key(-2);
    EXPECT_EQ(device.keys_left(), 1u);
    start = device.clock_;
    console.pause_or_key(0);
    console.pause_or_key(0);  // nothing waiting: ends at once
    EXPECT_LT(device.clock_ - start, 0.1);
}

// A device that has read a lone ESC and tells it from a key's sequence only once it has
// waited for the silence after it.
struct HeldEscape : ScriptedDevice {
    // True until the first wait. That wait delivers the ESC and clears the flag, so the key is
    // pressed once however often the console waits.
    bool held = true;
    bool key_in_progress() const override { return held; }
    void wait_for_key(double seconds) override {
        if (held) press(KeyCode::character(key::esc));
        held = false;
        ScriptedDevice::wait_for_key(seconds);
    }
};

TEST(Console, AnEscAlreadyWaitingCountsAtAWaitOfNoLength) {
    HeldEscape device;
    Console console(device);
    // A wait of 0 could return without asking the device to wait at all, and the ESC would then be
    // missed. The console has to give a key in progress the chance to be settled first.
    EXPECT_TRUE(console.wait_key_for(0).is_char(key::esc));
    HeldEscape pausing;
    Console paused(pausing);
    paused.pause_or_key(0);
    EXPECT_EQ(pausing.keys_left(), 0u);  // used up by the pause, not left for later
}

TEST(Console, APauseAcrossMidnightLastsItsFullLength) {
    ScriptedDevice device;
    Console console(device);
    // One second before midnight, where the count of 86400 seconds starts again at 0. The
    // two-second wait ends at about 1.0; a plain comparison with 86401 would never be met. The
    // key, due after 2.5 seconds, falls into the second wait.
    device.clock_ = 86399.0;
    device.idle(2.5);
    device.type("k");
    EXPECT_TRUE(console.wait_key_for(2).empty());
    EXPECT_NEAR(device.clock_, 1.0, 0.1);
    EXPECT_EQ(console.wait_key_for(2), KeyCode::character('k'));
}

TEST(Console, TheClockCountsHundredths) {
    ScriptedDevice device;
    Console console(device);
    device.clock_ = 3723.456;
    // Cut, not rounded: .456 gives .45.
    EXPECT_FLOAT_EQ(console.seconds_since_midnight(), 3723.45f);
}

TEST(Console, ColoursAreRoundedAndChecked) {
    ScriptedDevice device;
    Console console(device);
    // 14.6 becomes 15, and 0.5 becomes 0, where rounding halves up would give 1.
    console.set_color(14.6f, 0.5f);  // ties to even
    EXPECT_EQ(console.screen().fg(), 15);
    EXPECT_EQ(console.screen().bg(), 0);
    // The check follows the rounding: 15.6 becomes 16 and -0.6 becomes -1, both just out of range.
    // The two large values must end in the same failure.
    for (auto [fg, bg] : {std::pair{15.6f, 0.f}, {0.f, -0.6f}, {1e9f, 0.f}, {0.f, 40000.f}}) {
        try {
            console.set_color(fg, bg);
            // ADD_FAILURE, unlike FAIL, does not leave the test, so the remaining pairs are still
            // tried.
            ADD_FAILURE() << fg << "," << bg;
        } catch (const RunFailure& f) {
            EXPECT_EQ(f.code, 5);
            EXPECT_EQ(f.location, where::console_color);
        }
    }
    // A refused pair changes nothing: the foreground is still the 15 set at the start.
    EXPECT_EQ(console.screen().fg(), 15);
}

TEST(Console, ARangeErrorOfLocateIsFailureFive) {
    ScriptedDevice device;
    Console console(device);
    try {
        console.locate(26, 1);
        FAIL();
    } catch (const RunFailure& f) {
        // Code 5 is the one set_color gives as well; the location tells the two apart.
        EXPECT_EQ(f.code, 5);
        EXPECT_EQ(f.location, where::console_locate);
    }
}

}  // namespace
}  // namespace vorn
