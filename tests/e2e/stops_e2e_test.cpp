// The real program ended from outside and given names that are taken: an output it made and
// never wrote to goes with it, anything that was there before stays as it was, and the
// terminal is restored.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/pty_harness.h"
#include "support/sanitized.h"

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
    // A split of 40,000 records whose left file, IN.LEF, is a pipe with a reader that never
    // reads, started and run until the pipe is full and the program's writes wait; the
    // reader's end, or -1. The program writes nothing on its terminal meanwhile: the pipe is
    // looked at itself.
    int split_until_the_pipe_is_full(std::unique_ptr<PtySession>& pty) {
        std::string input;
        for (int i = 0; i < 40000; ++i)
            input += "L" + std::to_string(100000 + i) + "+right part\r\n";
        dir.write("IN.SDF", input);
        if (::mkfifo(path("IN.LEF").c_str(), 0644) != 0) {
            ADD_FAILURE() << "no pipe IN.LEF";
            return -1;
        }
        const int reader = ::open(path("IN.LEF").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (reader < 0) {
            ADD_FAILURE() << "no reader of IN.LEF";
            return -1;
        }
        PtyOptions options;
        options.args = {"IN.SDF", "/H7"};
        options.working_dir = dir.path();
        pty = std::make_unique<PtySession>(options);
        int waiting = 0;
        for (int i = 0; i < 1000 && waiting < 65536; ++i) {
            ::usleep(10000);
            ::ioctl(reader, FIONREAD, &waiting);
        }
        if (waiting < 65536) {
            ADD_FAILURE() << "the pipe never filled";
            ::close(reader);
            return -1;
        }
        return reader;
    }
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

// The program run by a shell with job control, as a user's shell runs it; `script` follows.
std::unique_ptr<PtySession> in_shell(const std::string& dir, const std::string& script) {
    PtyOptions options;
    options.program = "/bin/bash";
    options.args = {"-c", script, VORN_BINARY};
    options.working_dir = dir;
    return std::make_unique<PtySession>(options);
}

// Suspended with Ctrl-Z, then killed from the shell: the program ends at once, not stopped
// again in the background by its own restoring of the terminal.
class KilledWhileSuspended : public StopsE2E, public ::testing::WithParamInterface<int> {};

TEST_P(KilledWhileSuspended, EndsWithoutWaitingForTheForeground) {
    dir.write("IN.SDF", records);
    const std::string kill = "kill -" + std::to_string(GetParam()) + " %1";
    // The shell sees the job as stopped until it has taken in the job's news: the loop
    // waits that out; a job still stopped after it has been stopped again.
    auto pty = in_shell(dir.path(),
                        "set -m; \"$0\" /S0; echo suspended; " + kill +
                            "; for i in $(seq 100); do jobs -s | grep -q . || break; sleep 0.1; "
                            "done; if jobs -s | grep -q .; then echo still-stopped; kill -9 %1; "
                            "fi; wait; echo finished");
    ASSERT_TRUE(to_menu(*pty, "OUT.1"));
    pty->ctrl('z');
    ASSERT_TRUE(pty->wait_for_text("suspended"));
    ASSERT_TRUE(pty->wait_for_text("finished", 0, 0, 20));
    EXPECT_FALSE(pty->wait_for_text("still-stopped", 0, 0, 0));
    ASSERT_TRUE(pty->wait_for_exit());
    EXPECT_TRUE(pty->terminal_restored());
    EXPECT_FALSE(dir.exists("OUT.1")) << "the empty output goes as on any stop";
}

INSTANTIATE_TEST_SUITE_P(TermAndHangUp, KilledWhileSuspended, ::testing::Values(SIGTERM, SIGHUP));

// A file-size limit (ulimit -f) reached during a pass is a failure like a full disk: the
// report, the records up to the limit kept, the terminal restored. Also over 5 MB, where the
// pass may rebuild its blocks on worker threads.
TEST_F(StopsE2E, AFileSizeLimitEndsThePassWithTheReport) {
    for (const auto& [count, limit] : {std::pair{20000, 200}, std::pair{130000, 3000}}) {
        SCOPED_TRACE(count);
        std::string big;
        for (int i = 0; i < count; ++i)
            big += "R" + std::to_string(100000 + i) + std::string(33, 'x') + "\r\n";
        dir.write("IN.SDF", big);
        fs::remove(path("OUT.1"));
        auto pty = in_shell(dir.path(), "ulimit -f " + std::to_string(limit) + "; exec \"$0\" /S0");
        ASSERT_TRUE(to_menu(*pty, "OUT.1"));
        pty->type("d\r");
        ASSERT_TRUE(pty->wait_for_text("Where to start the Delete?"));
        pty->type("1\r");
        ASSERT_TRUE(pty->wait_for_text("How many bytes"));
        pty->type("1\r");
        ASSERT_TRUE(pty->wait_for_text("ERR (in BASIC LANGUAGE) was 61 "));
        pty->type("\r");
        ASSERT_TRUE(pty->wait_for_exit());
        EXPECT_TRUE(pty->exited()) << "ended by signal " << pty->term_signal();
        EXPECT_EQ(pty->exit_code(), 61);
        EXPECT_TRUE(pty->terminal_restored());
        const std::string written = dir.read("OUT.1");
        EXPECT_EQ(written.size(), std::size_t(limit) * 1024u);
        std::string expected;
        for (int i = 0; i < count && expected.size() < written.size(); ++i)
            expected += std::to_string(100000 + i) + std::string(33, 'x') + "\r\n";
        EXPECT_TRUE(written == expected.substr(0, written.size()));
    }
}

// A batch run whose standard output nobody reads any more ends quietly, as any program that
// writes into a closed pipe does, and its output file keeps every record.
TEST_F(StopsE2E, ABatchRunIntoAClosedPipeEndsQuietlyAndKeepsItsFile) {
    dir.write("IN.SDF", records);
    // A pipe whose reading end is closed before the program starts: its first write fails.
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    ::close(out[0]);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::chdir(dir.path().c_str()) != 0) ::_exit(120);
        const int err = ::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = ::open("/dev/null", O_RDONLY);
        if (err < 0 || in < 0) ::_exit(120);
        ::dup2(in, 0);
        ::dup2(out[1], 1);
        ::dup2(err, 2);
        ::execl(VORN_BINARY, VORN_BINARY, "IN.SDF", "/F30", static_cast<char*>(nullptr));
        ::_exit(121);
    }
    ::close(out[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGPIPE);
    EXPECT_EQ(dir.read("err.txt"), "");
    EXPECT_EQ(dir.read("SIZE30.SDF").size(), 20u * 32u);
}

// A write that waits for a reader that does not read (a pipe as a Split's output) hears a
// stop: the program ends at once, with the records of its other file written.
class StopWhileAWriteWaits : public StopsE2E, public ::testing::WithParamInterface<int> {};

TEST_P(StopWhileAWriteWaits, EndsAtOnceKeepingTheOtherFile) {
    std::unique_ptr<PtySession> started;
    const int reader = split_until_the_pipe_is_full(started);
    ASSERT_GE(reader, 0);
    PtySession& pty = *started;
    pty.send_signal(GetParam());
    ASSERT_TRUE(pty.wait_for_exit(5));
    EXPECT_EQ(pty.term_signal(), GetParam());
    EXPECT_TRUE(pty.terminal_restored());
    ::close(reader);
    const std::string right = dir.read("IN.RIG");
    ASSERT_FALSE(right.empty());
    std::string expected;
    for (int i = 0; i < 40000 && expected.size() < right.size(); ++i) expected += "+right part\r\n";
    EXPECT_TRUE(right == expected.substr(0, right.size()));
}

INSTANTIATE_TEST_SUITE_P(InterruptTermAndHangUp, StopWhileAWriteWaits,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP));

// The same for an output many buffers long, which a thread of its own writes to the pipe a
// whole buffer at a time: that write too is cut short by the stop.
TEST_P(StopWhileAWriteWaits, EndsAtOnceWhenTheWriterThreadWaits) {
    std::string input;
    for (int i = 0; i < 200000; ++i) input += "R" + std::to_string(1000000 + i) + " of a pipe\r\n";
    dir.write("IN.SDF", input);
    ASSERT_EQ(::mkfifo(path("OUT.PIPE").c_str(), 0644), 0);
    const int reader = ::open(path("OUT.PIPE").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    PtyOptions options;
    options.program = "/bin/bash";
    options.args = {"-c", "exec \"$0\" --delete 1 1 IN.SDF -o - -q >OUT.PIPE", VORN_BINARY};
    options.working_dir = dir.path();
    PtySession pty(options);
    // Full when it holds a pipe's worth and takes no more.
    int waiting = 0, before = -1;
    for (int i = 0; i < 1000 && !(waiting >= 65536 && waiting == before); ++i) {
        before = waiting;
        ::usleep(20000);
        ::ioctl(reader, FIONREAD, &waiting);
    }
    ASSERT_GE(waiting, 65536) << "the pipe never filled";
    ASSERT_LT(static_cast<std::size_t>(waiting), input.size()) << "the pipe took everything";
    pty.send_signal(GetParam());
    ASSERT_TRUE(pty.wait_for_exit(5));
    EXPECT_EQ(pty.term_signal(), GetParam());
    ::close(reader);
}

// Memory that runs out (ulimit -v) is a failure like the others: the report with code 14, the
// records written so far kept; never an abort. Limits from where the program can barely start
// to where it has room enough are tried, so that some fall inside the run.
TEST_F(StopsE2E, RunningOutOfMemoryIsFailure14WithTheRecordsKept) {
    if (vorn::testing::sanitized_build)
        GTEST_SKIP() << "the sanitizers reserve more address space than any limit leaves";
    std::string input, fixed;
    for (int i = 0; i < 60000; ++i) {
        const std::string record = "record number " + std::to_string(100000 + i) + " abcdefghij";
        input += record + "\r\n";
        fixed += record.substr(0, 30) + "\r\n";
    }
    dir.write("IN.SDF", input);
    dir.write("run.sh", "ulimit -v $2; exec \"$1\" IN.SDF /F30 </dev/null >out.txt 2>err.txt\n");
    int failures = 0;
    for (int limit = 6000; limit <= 40000; limit += 1000) {
        SCOPED_TRACE(limit);
        std::remove(path("SIZE30.SDF").c_str());
        const std::string command = "cd '" + dir.path() + "' && bash run.sh '" +
                                    std::string(VORN_BINARY) + "' " + std::to_string(limit);
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        const int code = WEXITSTATUS(status);
        if (code == 127) continue;  // too little to load the program at all
        // (Compared whole, not shown: the files are megabytes long.)
        if (code == 0) {
            EXPECT_TRUE(dir.read("SIZE30.SDF") == fixed);
            continue;
        }
        ASSERT_EQ(code, 14) << dir.read("err.txt");
        ++failures;
        EXPECT_NE(dir.read("out.txt").find("ERR (in BASIC LANGUAGE) was 14 "), std::string::npos);
        const std::string written = dir.exists("SIZE30.SDF") ? dir.read("SIZE30.SDF") : "";
        EXPECT_TRUE(written == fixed.substr(0, written.size())) << written.size();
    }
    EXPECT_GT(failures, 0) << "no limit made the memory run out during the run";
}

// A LOOKUP file that is a pipe no program writes into yet: the program says that it waits,
// on the bottom row, and ESC gives up (the open fails as a device that is not there), Ctrl-C
// ends the program; a writer that comes is read like any LOOKUP file.
class LookupFromAPipe : public StopsE2E {
  protected:
    // To the LOOKUP load of a Change with the default LOOKUP name, a pipe, at position 1.
    ::testing::AssertionResult to_the_wait(std::unique_ptr<PtySession>& pty) {
        dir.write("IN.SDF", records);
        if (::mkfifo(path("VORNLOOK.UP").c_str(), 0644) != 0)
            return ::testing::AssertionFailure() << "no pipe";
        pty = start();
        if (auto r = to_menu(*pty, "OUT.1"); !r) return r;
        pty->type("C\r");
        pty->alt('f');
        pty->type("\r1\r");
        if (auto r = pty->wait_for_text("Change to what DATA? "); !r) return r;
        pty->alt('f');
        pty->type("\r");
        return pty->wait_for_text(" Waiting for a program to write into: VORNLOOK.UP", 25, 1);
    }
};

TEST_F(LookupFromAPipe, EscGivesUpTheWait) {
    std::unique_ptr<PtySession> pty;
    ASSERT_TRUE(to_the_wait(pty));
    pty->press(Key::Esc);
    ASSERT_TRUE(pty->wait_for_text("Problem with trying to open VORNLOOK.UP"));
    ASSERT_TRUE(pty->wait_for_text("ERR (in BASIC LANGUAGE) was 68 "));
    pty->type("\r");
    ASSERT_TRUE(pty->wait_for_exit());
    EXPECT_EQ(pty->exit_code(), 68);
    EXPECT_TRUE(pty->terminal_restored());
    EXPECT_TRUE(fs::is_fifo(path("VORNLOOK.UP")));
}

TEST_F(LookupFromAPipe, CtrlCEndsTheWait) {
    std::unique_ptr<PtySession> pty;
    ASSERT_TRUE(to_the_wait(pty));
    pty->ctrl('c');
    ASSERT_TRUE(pty->wait_for_exit());
    EXPECT_EQ(pty->term_signal(), SIGINT);
    EXPECT_TRUE(pty->terminal_restored());
    EXPECT_FALSE(dir.exists("OUT.1"));
}

TEST_F(LookupFromAPipe, AWriterThatComesIsRead) {
    std::unique_ptr<PtySession> pty;
    ASSERT_TRUE(to_the_wait(pty));
    const int writer = ::open(path("VORNLOOK.UP").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const std::string table = "record,RECORD\r\n";
    ASSERT_EQ(::write(writer, table.data(), table.size()), static_cast<ssize_t>(table.size()));
    ::close(writer);
    ASSERT_TRUE(pty->wait_for_text("Changed 20 of 20 records. They are in: OUT.1"));
    EXPECT_EQ(dir.read("OUT.1").substr(0, 6), "RECORD");
    pty->ctrl('c');
    ASSERT_TRUE(pty->wait_for_exit());
    EXPECT_TRUE(pty->terminal_restored());
}

// A batch input that is a pipe: the batch console says that it waits, and the tool reads what
// a writer then sends, as a stream.
TEST_F(StopsE2E, ABatchInputFromAPipeWaitsForItsWriter) {
    ASSERT_EQ(::mkfifo(path("IN.SDF").c_str(), 0644), 0);
    PtyOptions options;
    options.args = {"IN.SDF", "/T"};
    options.working_dir = dir.path();
    PtySession pty(options);
    ASSERT_TRUE(pty.wait_for_text("Waiting for a program to write into: IN.SDF"));
    const int writer = ::open(path("IN.SDF").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, records.data(), records.size()),
              static_cast<ssize_t>(records.size()));
    ::close(writer);
    ASSERT_TRUE(pty.wait_for_exit());
    EXPECT_TRUE(pty.exited());
    EXPECT_TRUE(pty.terminal_restored());
    EXPECT_NE(pty.screen_text().find("20"), std::string::npos) << pty.screen_text();
}

// A pipe as an output whose reader goes away: the write fails (SIGPIPE is not let end the
// program) and is the program's own failure, with the report; the other file keeps its
// records and the terminal is restored.
TEST_F(StopsE2E, AnOutputPipeWhoseReaderLeftIsAFailureWithTheReport) {
    std::unique_ptr<PtySession> started;
    const int reader = split_until_the_pipe_is_full(started);
    ASSERT_GE(reader, 0);
    PtySession& pty = *started;
    ::close(reader);  // the reader leaves with the pipe full
    ASSERT_TRUE(pty.wait_for_text("ERR (in BASIC LANGUAGE) was 57 "));
    pty.type("\r");
    ASSERT_TRUE(pty.wait_for_exit());
    EXPECT_TRUE(pty.exited()) << "ended by signal " << pty.term_signal();
    EXPECT_EQ(pty.exit_code(), 57);
    EXPECT_TRUE(pty.terminal_restored());
    const std::string right = dir.read("IN.RIG");
    std::string expected;
    for (int i = 0; i < 40000; ++i) expected += "+right part\r\n";
    EXPECT_TRUE(right == expected.substr(0, right.size())) << right.size();
    EXPECT_FALSE(right.empty());
}

// An output that is a pipe nobody reads from yet: the open does not hang unseen; the program
// says that it waits, and writes once a reader has come.
TEST_F(StopsE2E, AnOutputPipeWithNoReaderYetIsWaitedForWithANotice) {
    dir.write("IN.SDF", records);
    ASSERT_EQ(::mkfifo(path("IN.LEF").c_str(), 0644), 0);
    PtyOptions options;
    options.args = {"IN.SDF", "/H7"};
    options.working_dir = dir.path();
    PtySession pty(options);
    ASSERT_TRUE(pty.wait_for_text("Waiting for a program to read from: IN.LEF"));
    const int reader = ::open(path("IN.LEF").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::string left;
    char buffer[4096];
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
        left.append(buffer, static_cast<std::size_t>(n));
    ::close(reader);
    ASSERT_TRUE(pty.wait_for_exit());
    EXPECT_EQ(pty.exit_code(), 0);
    EXPECT_TRUE(pty.terminal_restored());
    EXPECT_EQ(left.substr(0, 9), "record \r\n");
    EXPECT_EQ(left.size(), 20u * 9u);
}

}  // namespace
