// The README's "Trying it out", step by step in the order given, on fresh copies of the sample
// files as `make run` lays them out: each step must work as written.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/pty_harness.h"

namespace {

using namespace vorn::e2e;

std::string sample(const std::string& name) {
    std::ifstream in(std::string(VORN_SOURCE_DIR) + "/examples/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ReadmeE2E, TryingItOutWorksInTheOrderGiven) {
    ScratchDir dir;
    const std::string parts = sample("PARTS.SDF");
    ASSERT_EQ(parts.size(), 300u * 40u);
    dir.write("PARTS.SDF", parts);
    dir.write("VORNLOOK.UP", sample("VORNLOOK.UP"));
    PtySession pty({.args = {}, .working_dir = dir.path()});

    // 1. ESC or ENTER skips the demonstration.
    ASSERT_TRUE(pty.wait_for_text("Press [ESC] or [ENTER] to end DEMO"));
    pty.press(Key::Esc);
    // 2. The names; the first record under a column ruler; Down shows another.
    ASSERT_TRUE(pty.wait_for_text("Enter filename to be CUT  : ", 1, 1));
    pty.type("PARTS.SDF\r");
    ASSERT_TRUE(pty.wait_for_text("Enter filename to be made : ", 2, 1));
    pty.type("PARTS.1\r");
    ASSERT_TRUE(pty.wait_for_text("P00001", 4, 1));
    ASSERT_TRUE(pty.wait_for_text("Select: "));
    pty.press(Key::Down);
    ASSERT_TRUE(pty.wait_for_text("P00002", 4, 1));
    pty.press(Key::Home);
    ASSERT_TRUE(pty.wait_for_text("P00001", 4, 1));
    // 3. D, 1 and 6: every record loses its part number.
    pty.type("D\r");
    ASSERT_TRUE(pty.wait_for_text("Where to start the Delete?"));
    pty.type("1\r");
    ASSERT_TRUE(pty.wait_for_text("How many bytes"));
    pty.type("6\r");
    ASSERT_TRUE(pty.wait_for_text("They are in: PARTS.1"));
    pty.press(Key::Enter);
    // 4. ENTER twice accepts PARTS.1 and the proposed PARTS.2.
    ASSERT_TRUE(pty.wait_for_text("Enter filename to be CUT  : PARTS.1", 1, 1));
    pty.press(Key::Enter);
    ASSERT_TRUE(pty.wait_for_text("Enter filename to be made : PARTS.2", 2, 1));
    pty.press(Key::Enter);
    ASSERT_TRUE(pty.wait_for_text("Select: "));
    // 5. The codes renamed from the LOOKUP file, at byte 21 now that the part number is gone.
    pty.type("C\r");
    ASSERT_TRUE(pty.wait_for_text("Look for what Data?"));
    pty.alt('f');
    pty.type("\r");
    ASSERT_TRUE(pty.wait_for_text("that begins at position = "));
    pty.type("21\r");
    ASSERT_TRUE(pty.wait_for_text("Change to what DATA? "));
    pty.ctrl('f');
    pty.type("\r");
    ASSERT_TRUE(pty.wait_for_text("Changed 300 of 300 records. They are in: PARTS.2"));
    pty.press(Key::Enter);
    // 6. Q at the menu quits.
    ASSERT_TRUE(pty.wait_for_text("Enter filename to be CUT  : PARTS.2", 1, 1));
    pty.press(Key::Enter);
    ASSERT_TRUE(pty.wait_for_text("Enter filename to be made : PARTS.3", 2, 1));
    pty.press(Key::Enter);
    ASSERT_TRUE(pty.wait_for_text("Select: "));
    pty.type("Q\r");
    ASSERT_TRUE(pty.wait_for_exit());
    EXPECT_EQ(pty.exit_code(), 0);
    EXPECT_TRUE(pty.terminal_restored());

    const std::string second = dir.read("PARTS.2");
    EXPECT_EQ(second.size(), 300u * 34u);
    EXPECT_EQ(second.find("BOLT"), std::string::npos);
    EXPECT_NE(second.find("BT01"), std::string::npos);
    EXPECT_FALSE(dir.exists("PARTS.3"));
}

}  // namespace
