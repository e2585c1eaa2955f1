#include "foundation/stream_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "foundation/console.h"
#include "foundation/cp437.h"

namespace vorn {
namespace {

// A stream device writing into memory and reading from a pipe the test fills.
class StreamDeviceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        out_ = open_memstream(&buffer_, &size_);
        ASSERT_NE(out_, nullptr);
        ASSERT_EQ(pipe(pipe_), 0);
    }
    void TearDown() override {
        std::fclose(out_);
        std::free(buffer_);
        if (pipe_[0] >= 0) close(pipe_[0]);
        if (pipe_[1] >= 0) close(pipe_[1]);
    }
    std::string output() {
        std::fflush(out_);
        return std::string(buffer_, size_);
    }
    void feed(std::string_view bytes, bool then_end = true) {
        ASSERT_EQ(write(pipe_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        if (then_end) {
            close(pipe_[1]);
            pipe_[1] = -1;
        }
    }

    std::FILE* out_ = nullptr;
    char* buffer_ = nullptr;
    std::size_t size_ = 0;
    int pipe_[2] = {-1, -1};
};

TEST_F(StreamDeviceTest, WritesGlyphsNeverControlBytes) {
    StreamDevice device(pipe_[0], out_);
    const std::string text = "A\x01\x07\x0d\x1b\x7f\xb0\xdb";
    device.text_written(text, true);
    device.line_ended();
    device.text_written("B", true);
    const std::string shown = output();
    EXPECT_EQ(shown, cp437_to_utf8(text) + "\nB");
    for (const char c : shown) {
        if (c != '\n') {
            EXPECT_GE(static_cast<unsigned char>(c), 32u);
        }
    }
}

// What a batch console writes for the printing done on it.
std::string written_by(const std::function<void(Console&)>& print) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    {
        StreamDevice device(-1, out);
        Console console(device);
        print(console);
    }
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

TEST(StreamDeviceRows, LinesEndWhereAnEightyColumnConsoleStartsANewRow) {
    const std::string a(69, 'a'), b(20, 'b'), c(80, 'c'), d(200, 'd'), e(79, 'e'), f(85, 'f');
    struct Case {
        std::function<void(Console&)> print;
        std::string out;
    };
    const std::vector<Case> cases = {
        // A text that does not fit on the rest of the row starts the next.
        {[&](Console& k) { k.print_text(a), k.print_text(b); }, a + "\n" + b},
        {[&](Console& k) { k.print_text("ab"), k.print_line(e); }, "ab\n" + e + "\n"},
        // A prompt's text flows on and goes on at the next row when the row is full.
        {[&](Console& k) { k.print_text(a), k.print_flowing(b); },
         a + b.substr(0, 11) + "\n" + b.substr(11)},
        // A full row ends once, whether a line end or more text follows.
        {[&](Console& k) { k.print_line(c), k.print_line("x"); }, c + "\nx\n"},
        {[&](Console& k) { k.print_text(c), k.print_text("x"); }, c + "\nx"},
        {[&](Console& k) { k.print_line(d); },
         d.substr(0, 80) + "\n" + d.substr(80, 80) + "\n" + d.substr(160) + "\n"},
        // Longer than a row from column 1: no empty row before it.
        {[&](Console& k) { k.print_text(f); }, f.substr(0, 80) + "\n" + f.substr(80)},
        // Blanks only where the program writes them.
        {[&](Console& k) { k.print_text("ab"), k.tab_to(6), k.print_line("c"); }, "ab   c\n"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(written_by(cases[i].print), cases[i].out) << "case " << i;
    }
}

TEST_F(StreamDeviceTest, ReadsOneLineAtATimeAndTheEndAsAnEmptyLine) {
    StreamDevice device(pipe_[0], out_);
    feed("first\r\nsecond\nlast");
    device.text_written("prompt", true);
    EXPECT_EQ(device.read_line(), "first");
    EXPECT_EQ(output(), "prompt");  // shown before the answer was waited for
    EXPECT_EQ(device.read_line(), "second");
    EXPECT_EQ(device.read_line(), "last");
    EXPECT_EQ(device.read_line(), "");
    EXPECT_EQ(device.read_line(), "");
    // A pipe echoes nothing, so every line end is written.
    device.line_ended();
    EXPECT_EQ(output(), "prompt\n");
    // Nor does it move the column: a text too long for the rest of the row starts the next.
    const std::string prompt(70, 'p'), text(20, 't');
    device.text_written(prompt, true);
    EXPECT_EQ(device.read_line(), "");
    device.text_written(text, true);
    EXPECT_EQ(output(), "prompt\n" + prompt + "\n" + text);
}

TEST_F(StreamDeviceTest, TakesNothingBeyondTheLine) {
    StreamDevice device(pipe_[0], out_);
    feed("yes\nrest");
    EXPECT_EQ(device.read_line(), "yes");
    char rest[8] = {};
    EXPECT_EQ(read(pipe_[0], rest, sizeof rest), 4);
    EXPECT_STREQ(rest, "rest");
}

TEST_F(StreamDeviceTest, ALineTypedOnATerminalIsNotEndedTwice) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    StreamDevice device(slave, out_);
    ASSERT_EQ(write(master, "yes\n", 4), 4);
    EXPECT_EQ(device.read_line(), "yes");
    device.line_ended();
    EXPECT_EQ(output(), "");
    device.line_ended();
    EXPECT_EQ(output(), "\n");

    ASSERT_EQ(write(master, "\n", 1), 1);
    EXPECT_EQ(device.read_line(), "");
    device.text_written("X", true);  // text after the answer: its line still needs an end
    device.line_ended();
    EXPECT_EQ(output(), "\nX\n");

    // The echo of an answer leaves the terminal at column 1: the row count starts again.
    const std::string prompt(70, 'p'), text(20, 't');
    device.text_written(prompt, true);
    ASSERT_EQ(write(master, "y\n", 2), 2);
    EXPECT_EQ(device.read_line(), "y");
    device.text_written(text, true);
    EXPECT_EQ(output(), "\nX\n" + prompt + text);
    close(slave);
    close(master);
}

TEST_F(StreamDeviceTest, KeysComeFromTheInputAndItsEndIsEnter) {
    StreamDevice device(pipe_[0], out_);
    EXPECT_TRUE(device.poll_key().empty());
    feed("y\n", false);
    EXPECT_EQ(device.poll_key(), KeyCode::character('y'));
    EXPECT_EQ(device.poll_key(), KeyCode::character(13));
    EXPECT_TRUE(device.poll_key().empty());
    close(pipe_[1]);
    pipe_[1] = -1;
    device.wait_for_key(-1);  // returns at once: the end of the input is there
    EXPECT_EQ(device.poll_key(), KeyCode::character(13));
}

TEST_F(StreamDeviceTest, ClockIsTheTimeOfDay) {
    StreamDevice device(pipe_[0], out_);
    const double now = device.seconds_since_midnight();
    EXPECT_GE(now, 0.0);
    EXPECT_LT(now, 86400.0);
}

}  // namespace
}  // namespace vorn
