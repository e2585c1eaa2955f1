// The real program ended from outside and given names that are taken: an output it made and
// never wrote to goes with it, anything that was there before stays as it was, and the
// terminal is restored.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/pty_harness.h"

namespace {

using namespace vorn::e2e;
namespace fs = std::filesystem;

const std::string records = [] {
    std::string out;
    for (int i = 0; i < 20; ++i)
        out += "record number " + std::to_string(100 + i) + " abcdefgh\r\n";
    return out;
}();

class StopsE2E : public ::testing::Test {
  protected:
    std::unique_ptr<PtySession> start() {
        PtyOptions options;
        options.args = {"/S0"};
        options.working_dir = dir.path();
        return std::make_unique<PtySession>(options);
    }
    ::testing::AssertionResult to_menu(PtySession& pty, const std::string& output) {
        if (auto r = pty.wait_for_text("Enter filename to be CUT  : ", 1, 1); !r) return r;
        pty.type("IN.SDF\r");
        if (auto r = pty.wait_for_text("Enter filename to be made : ", 2, 1); !r) return r;
        pty.type(output + "\r");
        return pty.wait_for_text("Select: ");
    }
    std::string path(const std::string& name) const { return dir.path() + "/" + name; }
    bool entry_exists(const std::string& name) const {
        return fs::exists(fs::symlink_status(path(name)));
    }

    ScratchDir dir;
};

// 0 for Ctrl-C typed at the terminal, else the signal sent.
class StopAtTheMenu : public StopsE2E, public ::testing::WithParamInterface<int> {};

TEST_P(StopAtTheMenu, RemovesTheEmptyOutputItMadeAndNothingElse) {
    dir.write("IN.SDF", records);
    dir.write("OLD.1", "");  // an empty file that was there before: never removed
    auto pty = start();
    ASSERT_TRUE(to_menu(*pty, "OUT.1"));
    ASSERT_TRUE(dir.exists("OUT.1")) << "the viewer makes the output";
    if (GetParam() == 0) {
        pty->ctrl('c');
    } else {
        pty->send_signal(GetParam());
    }
    ASSERT_TRUE(pty->wait_for_exit());
    EXPECT_TRUE(pty->terminal_restored());
    EXPECT_FALSE(dir.exists("OUT.1"));
    EXPECT_TRUE(dir.exists("OLD.1"));
    EXPECT_EQ(dir.read("IN.SDF"), records);
}

INSTANTIATE_TEST_SUITE_P(CtrlCTermAndHangUp, StopAtTheMenu, ::testing::Values(0, SIGTERM, SIGHUP));

TEST_F(StopsE2E, AnOutputThatHoldsRecordsStaysAfterAStop) {
    dir.write("IN.SDF", records);
    auto pty = start();
    ASSERT_TRUE(to_menu(*pty, "OUT.1"));
    pty->type("d\r");
    ASSERT_TRUE(pty->wait_for_text("Where to start the Delete?"));
    pty->type("1\r");
    ASSERT_TRUE(pty->wait_for_text("How many bytes"));
    pty->type("1\r");
    ASSERT_TRUE(pty->wait_for_text("They are in: OUT.1"));
    pty->send_signal(SIGTERM);
    ASSERT_TRUE(pty->wait_for_exit());
    EXPECT_TRUE(pty->terminal_restored());
    EXPECT_EQ(dir.read("OUT.1").size(), records.size() - 20);
}

TEST_F(StopsE2E, ALinkToNowhereAsTheOutputIsAFileThatIsThere) {
    dir.write("IN.SDF", records);
    fs::create_symlink("TARGET.1", path("OUT.1"));
    auto pty = start();
    ASSERT_TRUE(pty->wait_for_text("Enter filename to be CUT  : ", 1, 1));
    pty->type("IN.SDF\r");
    ASSERT_TRUE(pty->wait_for_text("Enter filename to be made : ", 2, 1));
    pty->type("OUT.1\r");
    ASSERT_TRUE(pty->wait_for_text("You ALREADY HAVE a file: OUT.1"));
    ASSERT_TRUE(pty->wait_for_exit());
    EXPECT_EQ(pty->exit_code(), 1) << "refused";
    EXPECT_TRUE(pty->terminal_restored());
    EXPECT_TRUE(fs::is_symlink(path("OUT.1")));
    EXPECT_FALSE(entry_exists("TARGET.1"));
}

TEST_F(StopsE2E, APipeAsTheOutputIsAFileThatIsThereAndTheProbeDoesNotWait) {
    dir.write("IN.SDF", records);
    ASSERT_EQ(::mkfifo(path("OUT.1").c_str(), 0644), 0);
    auto pty = start();
    ASSERT_TRUE(pty->wait_for_text("Enter filename to be CUT  : ", 1, 1));
    pty->type("IN.SDF\r");
    ASSERT_TRUE(pty->wait_for_text("Enter filename to be made : ", 2, 1));
    pty->type("OUT.1\r");
    ASSERT_TRUE(pty->wait_for_text("You ALREADY HAVE a file: OUT.1"));
    ASSERT_TRUE(pty->wait_for_exit());
    EXPECT_TRUE(pty->terminal_restored());
    EXPECT_TRUE(fs::is_fifo(path("OUT.1")));
}

}  // namespace
