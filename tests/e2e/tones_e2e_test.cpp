// The program's tones in a terminal that has only its bell, read from the raw output: each
// tone of a pair rings a bell of its own, far enough from the other to be heard as two, and
// refused keys neither hold up the keys after them nor flood the terminal with bells.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "foundation/tone_pacer.h"
#include "support/pty_harness.h"

namespace {

using namespace vorn::e2e;

// Less than the bell's spacing, with room for a loaded machine reading the output late.
constexpr double least_gap = 0.15;

std::string records(int count) {
    std::string bytes;
    for (int i = 1; i <= count; ++i) {
        bytes +=
            "RECORD" + std::to_string(i) + std::string(40, static_cast<char>('a' + i)) + "\r\n";
    }
    return bytes;
}

class TonesE2E : public ::testing::Test {
  protected:
    void start(const std::string& output) {
        dir.write("IN.SDF", records(3));
        pty = std::make_unique<PtySession>(PtyOptions{.args = {"/S0"}, .working_dir = dir.path()});
        ASSERT_TRUE(pty->wait_for_text("Enter filename to be CUT  : ", 1, 1));
        pty->type("IN.SDF\r");
        ASSERT_TRUE(pty->wait_for_text("Enter filename to be made : ", 2, 1));
        pty->type(output + "\r");
        ASSERT_TRUE(pty->wait_for_text("Select: "));
        pty->settle();
        before = pty->bell_times().size();
    }
    // Exactly `count` bells came since `before`, each at least the spacing after the last.
    ::testing::AssertionResult rang_apart(std::size_t count) {
        if (auto r = pty->wait_until([&] { return pty->bell_times().size() >= before + count; },
                                     "the bells");
            !r) {
            return r << " (" << pty->bell_times().size() - before << " bells)";
        }
        pty->settle(600);  // no further bell follows
        const std::vector<double>& times = pty->bell_times();
        if (times.size() != before + count) {
            return ::testing::AssertionFailure()
                   << times.size() - before << " bells, not " << count;
        }
        for (std::size_t i = before + 1; i < times.size(); ++i) {
            if (times[i] - times[i - 1] < least_gap) {
                return ::testing::AssertionFailure()
                       << "bells " << times[i] - times[i - 1] << " s apart";
            }
        }
        return ::testing::AssertionSuccess();
    }

    ScratchDir dir;
    std::unique_ptr<PtySession> pty;
    std::size_t before = 0;
};

TEST_F(TonesE2E, TheRefusalOfAYesNoAnswerRingsTwice) {
    start("OUT.1");
    pty->type("I\r3\r");
    ASSERT_TRUE(pty->wait_for_text("Will you be Adding just Spaces? (y/n) "));
    pty->settle();
    before = pty->bell_times().size();
    pty->type("maybe\r");
    ASSERT_TRUE(pty->wait_for_text("Please Answer it as 'Y' or 'N' "));
    EXPECT_TRUE(rang_apart(2));  // 2000 Hz, then 200 Hz
}

TEST_F(TonesE2E, ASeekToAFractionRingsTwice) {
    start("OUT.1");
    pty->alt('j');
    ASSERT_TRUE(pty->wait_for_text("Jump to what Record Number? "));
    pty->type("2.5\r");
    ASSERT_TRUE(pty->wait_for_text("This record # 2.5 "));
    EXPECT_TRUE(rang_apart(2));  // beyond the record asked for, then at the last
}

TEST_F(TonesE2E, ThePassThatWritesExtension998EndsWithTwoTones) {
    start("OUT.998");
    pty->type("D\r1\r1\r");
    ASSERT_TRUE(pty->wait_for_text("press [ENTER]", 25, 38));
    EXPECT_TRUE(rang_apart(1));  // the end of the pass
    before = pty->bell_times().size();
    pty->press(Key::Enter);
    ASSERT_TRUE(pty->wait_for_text("Enter filename to be CUT  : OUT.998", 1, 1));
    EXPECT_TRUE(rang_apart(2));  // 3000 Hz, then 1000 Hz: the numbering is at its end
}

TEST_F(TonesE2E, TwoThousandRefusedKeysDoNotHoldUpTheEnterAfterThem) {
    start("OUT.1");
    const auto typed = std::chrono::steady_clock::now();
    pty->type("d" + std::string(2000, 'x') + "\r");  // the menu takes one character
    ASSERT_TRUE(pty->wait_for_text("Where to start the Delete?", 0, 0, 5.0));
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - typed).count();
    EXPECT_LT(took, 1.0);
    pty->settle(600);
    const std::size_t bells = pty->bell_times().size() - before;
    EXPECT_GE(bells, 1u);
    EXPECT_LE(bells, static_cast<std::size_t>(vorn::TonePacer::burst_tones));
}

}  // namespace
