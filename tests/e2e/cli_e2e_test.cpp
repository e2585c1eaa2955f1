// The interface for scripts in a terminal: records written to it are shown by their glyphs,
// never as terminal commands, and a pass shows its progress on standard error there.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/pty_harness.h"

namespace {

using namespace vorn::e2e;

TEST(CliE2E, RecordsOnATerminalAreShownByTheirGlyphs) {
    ScratchDir dir;
    dir.write("a.sdf",
              "x\x1b[2J\x07y\r\n\x9b"
              "31mz\r\n");
    PtySession pty({.args = {"--pad-left-text", ">", "a.sdf"}, .working_dir = dir.path()});
    ASSERT_TRUE(pty.wait_for_exit());
    EXPECT_EQ(pty.exit_code(), 0);
    EXPECT_EQ(pty.output().find('\x1b'), std::string::npos) << "no escape reached the terminal";
    EXPECT_EQ(pty.output().find('\x07'), std::string::npos) << "no bell reached the terminal";
    EXPECT_TRUE(pty.wait_for_text(">x\u2190[2J\u2022y", 1, 1));
    EXPECT_TRUE(pty.wait_for_text(">\u00a231mz", 2, 1));
    EXPECT_TRUE(
        pty.wait_for_text("vornsdf: 2 records read, 2 changed, written to standard output"));
}

// In a terminal that speaks only ASCII the records' glyphs become the nearest characters it
// has, as the editor's screen does there.
TEST(CliE2E, RecordsOnAnAsciiTerminalAreShownInAscii) {
    ScratchDir dir;
    dir.write("a.sdf", "x\x1b\xcd\xb3y\r\n");
    PtySession pty({.args = {"--pad-right-text", ".", "a.sdf", "-q"},
                    .working_dir = dir.path(),
                    .locale = "C",
                    .utf8 = false});
    ASSERT_TRUE(pty.wait_for_exit());
    EXPECT_EQ(pty.exit_code(), 0);
    for (const char c : pty.output()) {
        EXPECT_TRUE(c == '\r' || c == '\n' || (c >= 32 && c < 127))
            << "byte " << static_cast<int>(static_cast<unsigned char>(c));
    }
    EXPECT_TRUE(pty.wait_for_text("x<-|y.", 1, 1)) << pty.output();
}

TEST(CliE2E, APassShowsItsProgressOnATerminalAndTakesItAway) {
    ScratchDir dir;
    std::string records;
    for (int i = 0; i < 200000; ++i)
        records += "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmn\r\n";
    dir.write("big.sdf", records);
    struct Case {
        std::vector<std::string> arguments;
        std::string summary;
    };
    const std::vector<Case> cases = {
        {{"--delete", "1", "3", "big.sdf", "-o", "out.fifo", "--append"},
         "vornsdf: 200000 records read, 200000 changed, written to out.fifo"},
        {{"--fix", "100", "big.sdf", "-o", "out.fifo", "--append"},
         "There were 200000 records.  All Fixed to a length of 100 bytes."},
    };
    for (const Case& c : cases) {
        const std::string fifo = dir.path() + "/out.fifo";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // The output is read slowly, so the pass lasts long enough for the bar to be drawn.
        std::thread reader([&] {
            const int fd = ::open(fifo.c_str(), O_RDONLY);
            char buffer[16384];
            while (::read(fd, buffer, sizeof buffer) > 0)
                std::this_thread::sleep_for(std::chrono::microseconds(800));
            ::close(fd);
        });
        PtySession pty({.args = c.arguments, .working_dir = dir.path()});
        const bool shown = pty.wait_for_text("% ");
        ASSERT_TRUE(pty.wait_for_exit());
        reader.join();
        ::unlink(fifo.c_str());
        EXPECT_TRUE(shown) << c.arguments[0];
        EXPECT_NE(pty.output().find(" left"), std::string::npos) << "the time left";
        EXPECT_NE(pty.output().find("MB/s"), std::string::npos) << "the throughput";
        EXPECT_EQ(pty.exit_code(), 0);
        // On a busy machine the reader may open the pipe after the program first tries it,
        // which then says that it waits, on the row above the bar.
        pty.pump();
        const int bar_row =
            pty.row_text(1).starts_with("vornsdf: waiting for a program to read from") ? 2 : 1;
        EXPECT_TRUE(pty.wait_for_text(c.summary, bar_row, 1)) << "the bar's row is cleared";
    }
}

}  // namespace
