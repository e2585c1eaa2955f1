// A window smaller than the program's 80x25: asked once to grow, never to shrink a side, and
// asked for its earlier size at the end; the notice stays where the terminal ignores it.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/pty_harness.h"

namespace {

using namespace vorn::e2e;

// Every xterm request for a window size in the bytes ("ESC [ 8 ; rows ; cols t"), in order.
std::vector<std::string> size_requests(const std::string& bytes) {
    std::vector<std::string> found;
    static const std::regex request("\x1b\\[8;[0-9]+;[0-9]+t");
    for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), request);
         it != std::sregex_iterator(); ++it) {
        found.push_back(it->str());
    }
    return found;
}

TEST(WindowSizeE2E, ASmallWindowIsAskedToGrowAndToComeBackAtTheEnd) {
    struct Case {
        int rows, cols;
        std::string grow, back;  // empty: nothing asked
    };
    const Case cases[] = {
        {24, 80, "\x1b[8;25;80t", "\x1b[8;24;80t"},
        {30, 70, "\x1b[8;30;80t", "\x1b[8;30;70t"},
        {20, 60, "\x1b[8;25;80t", "\x1b[8;20;60t"},
        {30, 100, "", ""},
        {25, 80, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
        ScratchDir dir;
        PtySession pty(
            {.args = {"/S0"}, .working_dir = dir.path(), .rows = c.rows, .cols = c.cols});
        if (c.grow.empty()) {
            ASSERT_TRUE(pty.wait_for_text("V O R N - S D F"));
            pty.press(Key::Esc);
            ASSERT_TRUE(pty.wait_for_text("Enter filename to be CUT  : ", 1, 1));
            pty.press(Key::Enter);
        } else {
            // This terminal ignores the request, as tmux does: the notice stays.
            ASSERT_TRUE(pty.wait_for_text("VORN-SDF needs 80 by"));
            ASSERT_EQ(pty.output().find(c.grow), 0u);  // asked before anything is drawn
            pty.ctrl('c');
        }
        ASSERT_TRUE(pty.wait_for_exit());
        EXPECT_TRUE(pty.terminal_restored());
        const std::vector<std::string> asked = size_requests(pty.output());
        if (c.grow.empty()) {
            EXPECT_TRUE(asked.empty());
        } else {
            // Once each way: grow first, the earlier size back at the end.
            EXPECT_EQ(asked, (std::vector<std::string>{c.grow, c.back}));
        }
    }
}

}  // namespace
