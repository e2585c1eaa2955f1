// The real program in a terminal when the world goes wrong under it: a full disk, an output it
// may not write, an input that goes away or changes during a pass, signals and a terminal made
// too small in the middle of a pass, and records whose bytes would be terminal commands. In
// every case the program answers as it defines, keeps every byte already in a file, and
// leaves neither the terminal in disorder nor a process behind.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/cp437.h"
#include "support/pty_harness.h"
#include "support/sanitized.h"

namespace {

using vorn::testing::sanitized_build;

using namespace vorn::e2e;
namespace fs = std::filesystem;

// Records of one length, numbered, so that any record lost or changed shows.
std::string numbered_records(int count, int length = 40) {
    std::string out;
    out.reserve(static_cast<std::size_t>(count) * (length + 2));
    char head[16];
    for (int i = 1; i <= count; ++i) {
        std::snprintf(head, sizeof head, "R%08d", i);
        std::string record(head);
        record.resize(static_cast<std::size_t>(length), static_cast<char>('a' + i % 26));
        out += record;
        out += "\r\n";
    }
    return out;
}

// Whether any process still runs in the program's session (its own, made by the harness).
bool session_has_processes(pid_t session) {
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return false;
    bool found = false;
    while (const dirent* entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0) continue;
        if (getsid(pid) == session) found = true;
    }
    closedir(proc);
    return found;
}

// Where a process stands in a file it has open, if it has it open.
std::optional<long long> position_in(pid_t pid, const std::string& file) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* d = opendir(fds.c_str());
    if (d == nullptr) return std::nullopt;
    std::optional<long long> position;
    while (const dirent* entry = readdir(d)) {
        if (entry->d_name[0] == '.') continue;
        char target[4096];
        const std::string link = fds + "/" + entry->d_name;
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0 || std::string(target, static_cast<std::size_t>(n)) != file) continue;
        std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + entry->d_name);
        std::string key;
        long long pos = -1;
        while (info >> key) {
            if (key == "pos:" && info >> pos) break;
        }
        position = pos;
    }
    closedir(d);
    return position;
}

// Whether the process waits in a read(2) of the system.
bool waits_in_read(pid_t pid) {
    std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    return call >> number && number == 0;
}

// Whether every thread of the process is held by a stop signal (each thread's state is T).
bool held_still(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(tasks.c_str());
    if (d == nullptr) return false;
    bool held = true;
    while (const dirent* entry = readdir(d)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream stat(tasks + "/" + entry->d_name + "/stat");
        const std::string line{std::istreambuf_iterator<char>(stat), {}};
        const auto name_end = line.rfind(')');
        if (name_end == std::string::npos || line.size() < name_end + 3 ||
            (line[name_end + 2] != 'T' && line[name_end + 2] != 't')) {
            held = false;
        }
    }
    closedir(d);
    return held;
}

// Waits, at most `limit`, until a stop signal sent holds the whole process.
bool held_within(pid_t pid, std::chrono::steady_clock::duration limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!held_still(pid)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(10));
    }
    return true;
}

// The program over the demonstration and through the dialog to the operation menu, with the
// input and output named as given.
class FaultsE2E : public ::testing::Test {
  protected:
    std::unique_ptr<PtySession> start(std::vector<std::string> args = {"/S0"}) {
        PtyOptions options;
        options.args = std::move(args);
        options.working_dir = dir.path();
        return std::make_unique<PtySession>(options);
    }
    ::testing::AssertionResult to_menu(PtySession& pty, const std::string& input,
                                       const std::string& output) {
        if (auto r = pty.wait_for_text("Enter filename to be CUT  : ", 1, 1); !r) return r;
        pty.type(input + "\r");
        if (auto r = pty.wait_for_text("Enter filename to be made : ", 2, 1); !r) return r;
        pty.type(output + "\r");
        return pty.wait_for_text("Select: ");
    }
    // The program has ended by itself with this status, the terminal as it was, nothing left.
    void expect_clean_end(PtySession& pty, int status = 0) {
        ASSERT_TRUE(pty.wait_for_exit());
        EXPECT_TRUE(pty.exited()) << "ended by signal " << pty.term_signal();
        EXPECT_EQ(pty.exit_code(), status);
        EXPECT_TRUE(pty.terminal_restored());
        EXPECT_FALSE(session_has_processes(pty.pid()));
    }
    // The program has died of the signal once it had put the terminal back, as a shell loop
    // needs to see it.
    void expect_end_by_signal(PtySession& pty, int signal) {
        ASSERT_TRUE(pty.wait_for_exit());
        EXPECT_EQ(pty.term_signal(), signal);
        EXPECT_TRUE(pty.terminal_restored());
        EXPECT_FALSE(session_has_processes(pty.pid()));
    }
    // The general report is on the screen with this failure code.
    ::testing::AssertionResult report_with_code(PtySession& pty, int code) {
        return pty.wait_for_text("ERR (in BASIC LANGUAGE) was " + std::to_string(code) + " ");
    }

    // Delete the first byte of every record: the output is the input less one byte a record.
    void answer_delete(PtySession& pty) {
        pty.type("d\r");
        ASSERT_TRUE(pty.wait_for_text("Where to start the Delete?"));
        pty.type("1\r");
        ASSERT_TRUE(pty.wait_for_text("How many bytes"));
        pty.type("1\r");
    }
    std::string path(const std::string& name) const { return dir.path() + "/" + name; }

    ScratchDir dir;
};

// Each record less its first byte, as a Delete of byte 1 writes it.
std::string without_first_bytes(const std::string& records) {
    std::string out;
    std::size_t at = 0;
    while (at < records.size()) {
        const std::size_t end = records.find("\r\n", at);
        if (end > at) out += records.substr(at + 1, end - at - 1);
        out += "\r\n";
        at = end + 2;
    }
    return out;
}

// The writing end of a named pipe that stands as the program's input, opened once the program
// opens the reading end.
class PipeWriter {
  public:
    explicit PipeWriter(const std::string& path) {
        for (int i = 0; i < 1000 && fd_ < 0; ++i) {
            fd_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd_ < 0) ::usleep(10000);  // the program has not opened its end yet
        }
        if (fd_ >= 0) ::fcntl(fd_, F_SETFL, 0);
    }
    ~PipeWriter() { close(); }
    bool is_open() const { return fd_ >= 0; }
    // Bytes written that the program has not read yet.
    int unread() const {
        int n = -1;
        ::ioctl(fd_, FIONREAD, &n);
        return n;
    }
    void write(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n <= 0) return;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
};

TEST_F(FaultsE2E, AFullDiskDuringAPassEndsWithTheReportAndKeepsTheInput) {
    const std::string input = numbered_records(60000);
    dir.write("IN.SDF", input);
    auto pty = start();
    ASSERT_TRUE(to_menu(*pty, "IN.SDF", "OUT.1"));
    // The output was made by the viewer; the disk it lands on is full from now on.
    ASSERT_TRUE(dir.exists("OUT.1"));
    fs::remove(dir.path() + "/OUT.1");
    fs::create_symlink("/dev/full", dir.path() + "/OUT.1");
    pty->type("d\r");
    ASSERT_TRUE(pty->wait_for_text("Where to start the Delete?"));
    pty->type("1\r");
    ASSERT_TRUE(pty->wait_for_text("How many bytes"));
    pty->type("1\r");
    ASSERT_TRUE(report_with_code(*pty, 61));
    pty->type("\r");
    expect_clean_end(*pty, 61);
    EXPECT_EQ(dir.read("IN.SDF"), input);
}

TEST_F(FaultsE2E, AnOutputOnAReadOnlyDiskIsRefusedWithTheReport) {
    // Root writes through every mode bit, so the folder is made read-only by the system: a
    // read-only bind mount of it. Where mounting is not allowed the case cannot be made.
    fs::create_directory(path("RO"));
    if (::mount(path("RO").c_str(), path("RO").c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "cannot bind-mount here: " << std::strerror(errno);
    if (::mount(nullptr, path("RO").c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) !=
        0) {
        ::umount(path("RO").c_str());
        GTEST_SKIP() << "cannot make a read-only mount here";
    }
    struct Unmount {
        std::string where;
        ~Unmount() { ::umount2(where.c_str(), MNT_DETACH); }
    } unmount{path("RO")};

    const std::string input = numbered_records(10);
    dir.write("IN.SDF", input);
    auto pty = start();
    ASSERT_TRUE(pty->wait_for_text("Enter filename to be CUT  : ", 1, 1));
    pty->type("IN.SDF\r");
    ASSERT_TRUE(pty->wait_for_text("Enter filename to be made : ", 2, 1));
    pty->type("RO/OUT.1\r");
    ASSERT_TRUE(report_with_code(*pty, 75));
    pty->type("\r");
    expect_clean_end(*pty, 75);
    EXPECT_EQ(dir.read("IN.SDF"), input);
    EXPECT_FALSE(dir.exists("RO/OUT.1"));
}

TEST_F(FaultsE2E, AnInputGoneBeforeASeekSaysSoAndStartsAgain) {
    dir.write("IN.SDF", numbered_records(10));
    // A pause long enough to read the message, ended by a key.
    auto pty = start({"/S9"});
    ASSERT_TRUE(pty->wait_for_text("Press [ESC] or [ENTER] to end DEMO", 23, 23));
    pty->press(Key::Enter);
    ASSERT_TRUE(to_menu(*pty, "IN.SDF", "OUT.1"));
    fs::remove(path("IN.SDF"));
    pty->press(Key::Down);
    ASSERT_TRUE(pty->wait_for_text("File does not exist. ", 15, 30));
    pty->type("x");  // ends the pause; the dialog starts again on a cleared screen
    ASSERT_TRUE(pty->wait_for_text_gone("File does not exist. "));
    ASSERT_TRUE(pty->wait_for_text("Enter filename to be CUT  : ", 1, 1));
    pty->press(Key::Enter);
    expect_clean_end(*pty);
}

TEST_F(FaultsE2E, AnInputReplacedByAFolderBeforeASeekGetsTheReport) {
    dir.write("IN.SDF", numbered_records(10));
    auto pty = start();
    ASSERT_TRUE(to_menu(*pty, "IN.SDF", "OUT.1"));
    fs::remove(path("IN.SDF"));
    fs::create_directory(path("IN.SDF"));
    pty->press(Key::Down);
    ASSERT_TRUE(report_with_code(*pty, 75));
    pty->type("\r");
    expect_clean_end(*pty, 75);
}

TEST_F(FaultsE2E, AnInputThatGrowsDuringThePassIsReadToItsNewEnd) {
    const std::string first = numbered_records(100);
    dir.write("IN.SDF", first);
    auto pty = start();
    ASSERT_TRUE(to_menu(*pty, "IN.SDF", "OUT.1"));
    // From now on the input is a pipe that another program goes on writing into.
    fs::remove(path("IN.SDF"));
    ASSERT_EQ(::mkfifo(path("IN.SDF").c_str(), 0644), 0);
    answer_delete(*pty);
    PipeWriter writer(path("IN.SDF"));
    ASSERT_TRUE(writer.is_open());
    writer.write(first);
    const std::string more = numbered_records(5000);
    writer.write(more);
    writer.close();
    ASSERT_TRUE(pty->wait_for_text("Changed 5100 records. They are in: OUT.1", 24));
    // The bar is full and stops at its end whatever the estimate was.
    EXPECT_EQ(pty->text_at(25, 69, 1), "\u2588");
    EXPECT_NE(pty->text_at(25, 70, 1), "\u2588");
    pty->ctrl('c');
    expect_end_by_signal(*pty, SIGINT);
    EXPECT_EQ(dir.read("OUT.1"), without_first_bytes(first + more));
}

// Starts a Delete of byte 1 into `output` and holds the pass still once a read of the input
// has ended inside a record: the position read then. Held before the last answer reaches it,
// so that the pass cannot begin unseen, it is let go for steps short enough that it reads a
// buffer or two in each. Nothing when the pass ran to its end within one step anyway, as a
// heavily loaded machine can make it.
std::optional<long long> hold_inside_a_record(PtySession& pty, const std::string& input,
                                              const std::string& opened) {
    pty.type("d\r");
    if (!pty.wait_for_text("Where to start the Delete?")) return std::nullopt;
    pty.type("1\r");
    if (!pty.wait_for_text("How many bytes")) return std::nullopt;
    pty.send_signal(SIGSTOP);
    pty.type("1\r");
    const auto size = static_cast<long long>(input.size());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!held_within(pty.pid(), std::chrono::seconds(10))) break;
        // Each SIGCONT redraws the screen: read it, so that the terminal never fills up.
        pty.pump(0);
        const std::optional<long long> at = position_in(pty.pid(), opened);
        if (at && *at > 0 && *at % 42 != 0 && *at < size) return at;
        if ((at && *at >= size) || pty.screen_text().find("They are in:") != std::string::npos)
            break;
        pty.send_signal(SIGCONT);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        pty.send_signal(SIGSTOP);
    }
    return std::nullopt;
}

TEST_F(FaultsE2E, AnInputThatShrinksDuringThePassEndsItWithWholeRecords) {
    // The pass is held still once a read of the input has ended inside a record, and the file
    // is cut at the end of the last record read whole: the piece of the next record the pass
    // holds is no longer in the file. The output holds the whole records from the first on,
    // exactly those before the cut, and the completion line counts them.
    const int count = 200000;
    const std::string input = numbered_records(count);
    dir.write("IN.SDF", input);
    const std::string opened = fs::canonical(path("IN.SDF")).string();
    std::unique_ptr<PtySession> pty;
    std::optional<long long> read_to;
    std::string output_name;
    for (int attempt = 1; attempt <= 9 && !read_to; ++attempt) {
        output_name = "OUT." + std::to_string(attempt);
        pty = start();
        ASSERT_TRUE(to_menu(*pty, "IN.SDF", output_name));
        read_to = hold_inside_a_record(*pty, input, opened);
    }
    ASSERT_TRUE(read_to) << "the pass was never held inside a record; " << pty->screen_text();
    const long long cut = *read_to / 42 * 42;
    ASSERT_EQ(::truncate(path("IN.SDF").c_str(), static_cast<off_t>(cut)), 0);
    pty->send_signal(SIGCONT);
    ASSERT_TRUE(pty->wait_for_text("records. They are in: " + output_name, 24));
    const std::string output = dir.read(output_name);
    ASSERT_EQ(output.size() % 41, 0u);
    const std::size_t written = output.size() / 41;
    EXPECT_EQ(written, static_cast<std::size_t>(cut / 42));
    EXPECT_EQ(output, without_first_bytes(input.substr(0, written * 42)));
    EXPECT_TRUE(pty->wait_for_text(" " + std::to_string(written) + " records.", 24));
    pty->ctrl('c');
    expect_end_by_signal(*pty, SIGINT);
}

// A signal from outside while the pass waits for more of its input: the program ends at
// once, with every record it had written kept and the terminal as it was.
class SignalDuringAPass : public FaultsE2E, public ::testing::WithParamInterface<int> {};

TEST_P(SignalDuringAPass, EndsKeepingEveryRecordWritten) {
    const std::string first = numbered_records(100);
    dir.write("IN.SDF", first);
    auto pty = start();
    ASSERT_TRUE(to_menu(*pty, "IN.SDF", "OUT.1"));
    fs::remove(path("IN.SDF"));
    ASSERT_EQ(::mkfifo(path("IN.SDF").c_str(), 0644), 0);
    answer_delete(*pty);
    PipeWriter writer(path("IN.SDF"));
    ASSERT_TRUE(writer.is_open());
    // More than one write buffer holds, so that records are on their way to the file as well
    // as waiting in the buffer when the signal comes.
    const std::string part = numbered_records(60000);
    writer.write(part);
    // The pass has read every record of that part and waits for the next byte.
    ASSERT_TRUE(pty->wait_until([&] { return writer.unread() == 0 && waits_in_read(pty->pid()); },
                                "the pass to wait for more input"));
    pty->send_signal(GetParam());
    expect_end_by_signal(*pty, GetParam());
    writer.close();
    EXPECT_EQ(dir.read("OUT.1"), without_first_bytes(part));
}

INSTANTIATE_TEST_SUITE_P(HangUpAndTerminate, SignalDuringAPass, ::testing::Values(SIGHUP, SIGTERM));
// Every other signal that would end a program ends it the same way, and never leaves the
// terminal raw or the buffered records unwritten.
INSTANTIATE_TEST_SUITE_P(EveryOtherEndingSignal, SignalDuringAPass,
                         ::testing::Values(SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF,
                                           SIGSYS, SIGTRAP, SIGPWR, SIGSTKFLT, SIGIO, SIGRTMIN,
                                           SIGRTMAX));

TEST_F(FaultsE2E, TheLongestRecordIsShownAndWrittenWholeAndOneByteMoreGetsTheReport) {
    const std::string longest(32766, 'L');
    const std::string input = "first\r\n" + longest + "\r\nlast\r\n";
    dir.write("IN.SDF", input);
    auto pty = start();
    ASSERT_TRUE(to_menu(*pty, "IN.SDF", "OUT.1"));
    answer_delete(*pty);
    ASSERT_TRUE(pty->wait_for_text("Changed 3 records. They are in: OUT.1", 24));
    EXPECT_EQ(dir.read("OUT.1"), without_first_bytes(input));
    pty->ctrl('c');
    expect_end_by_signal(*pty, SIGINT);

    // One byte more, in the middle of the file: the records before it are written, then the
    // report.
    dir.write("LONG.SDF", "first\r\n" + longest + "L\r\nlast\r\n");
    pty = start();
    ASSERT_TRUE(to_menu(*pty, "LONG.SDF", "LONG.1"));
    answer_delete(*pty);
    ASSERT_TRUE(report_with_code(*pty, 5));
    pty->type("\r");
    expect_clean_end(*pty, 5);
    EXPECT_EQ(dir.read("LONG.1"), "irst\r\n");
}

TEST_F(FaultsE2E, AFirstRecordOfOneByteTooManyGetsTheReportAtTheViewer) {
    dir.write("LONG.SDF", std::string(32767, 'L') + "\r\n");
    auto pty = start();
    ASSERT_TRUE(pty->wait_for_text("Enter filename to be CUT  : ", 1, 1));
    pty->type("LONG.SDF\r");
    ASSERT_TRUE(pty->wait_for_text("Enter filename to be made : ", 2, 1));
    pty->type("LONG.1\r");
    ASSERT_TRUE(report_with_code(*pty, 5));
    pty->type("\r");
    expect_clean_end(*pty, 5);
}

TEST_F(FaultsE2E, MoreRecordsThanANumberCountsAreAllWrittenAndCountedAsANumber) {
    if (sanitized_build) GTEST_SKIP() << "17 million records take too long under the sanitizers";
    // 17,000,000 empty records and one more: the count is shown in seven digits, the output
    // holds every record.
    std::string input;
    input.reserve(34000010);
    for (int i = 0; i < 17000000; ++i) input += "\r\n";
    input += "x\r\n";
    dir.write("MANY.SDF", input);
    auto pty = start();
    ASSERT_TRUE(to_menu(*pty, "MANY.SDF", "MANY.1"));
    answer_delete(*pty);
    ASSERT_TRUE(pty->wait_for_text("Changed 1.7E+07 records. They are in: MANY.1", 24, 23, 60));
    pty->ctrl('c');
    expect_end_by_signal(*pty, SIGINT);
    EXPECT_EQ(fs::file_size(path("MANY.1")), input.size() - 1);
    EXPECT_EQ(dir.read("MANY.1"), without_first_bytes(input));
}

// Terminal commands a record could hold if its bytes went to the terminal as they are, and
// every byte value a record can hold.
std::string hostile_record() {
    std::string r =
        "\x1b]0;owned\x07\x1b[2J\x1b[31mred\x1bP+q\x1b\\\x9b"
        "2J\x9d"
        "0;x\x9c";
    r += "\xff\xfe\xc3\x28\xe2\x82\xf0\x9f\x98";
    for (int b = 1; b < 256; ++b) {
        if (b != 10 && b != 13 && b != 26) r += static_cast<char>(b);
    }
    return r;
}

// Every code point of a UTF-8 text, or nothing when it is not valid UTF-8.
std::optional<std::u32string> decode_utf8(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int length = lead < 0x80                    ? 1
                     : lead >= 0xc2 && lead <= 0xdf ? 2
                     : lead >= 0xe0 && lead <= 0xef ? 3
                     : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                    : 0;
        if (length == 0 || i + length > text.size()) return std::nullopt;
        char32_t cp = length == 1 ? lead : lead & (0x7f >> length);
        for (int k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xc0) != 0x80) return std::nullopt;
            cp = (cp << 6) | (c & 0x3f);
        }
        out += cp;
        i += static_cast<std::size_t>(length);
    }
    return out;
}

// What the program sent the terminal holds no control but its own: valid UTF-8, no C1 code,
// no C0 code but line ends, backspace and the bell, and escapes only as the plain CSI
// sequences of cursor, colour and erase that the terminal device writes.
::testing::AssertionResult only_own_controls(const std::string& output) {
    const auto text = decode_utf8(output);
    if (!text) return ::testing::AssertionFailure() << "the output is not valid UTF-8";
    for (std::size_t i = 0; i < text->size(); ++i) {
        const char32_t c = (*text)[i];
        if (c >= 0x80 && c <= 0x9f) {
            return ::testing::AssertionFailure() << "a C1 control at " << i;
        }
        if (c == 0x7f) return ::testing::AssertionFailure() << "DEL at " << i;
        if (c == 0x1b) {
            std::size_t k = i + 1;
            if (k >= text->size() || (*text)[k] != U'[') {
                return ::testing::AssertionFailure() << "an escape that is no CSI at " << i;
            }
            ++k;
            while (k < text->size() && (((*text)[k] >= U'0' && (*text)[k] <= U'9') ||
                                        (*text)[k] == U';' || (*text)[k] == U'?')) {
                ++k;
            }
            if (k >= text->size() || std::u32string_view(U"HJKmhlfABCDr").find((*text)[k]) ==
                                         std::u32string_view::npos) {
                return ::testing::AssertionFailure() << "a CSI of another kind at " << i;
            }
            i = k;
            continue;
        }
        if (c < 0x20 && c != U'\r' && c != U'\n' && c != U'\b' && c != 0x07) {
            return ::testing::AssertionFailure() << "control " << int(c) << " at " << i;
        }
    }
    return ::testing::AssertionSuccess();
}

TEST_F(FaultsE2E, HostileBytesOfARecordAreShownAsGlyphsAndNeverSentRaw) {
    const std::string record = hostile_record();
    dir.write("HOST.SDF", record + "\r\nsecond\r\n");
    auto pty = start();
    ASSERT_TRUE(to_menu(*pty, "HOST.SDF", "HOST.1"));
    // Each 80 bytes of the record fill a row, a ruler under each row.
    for (std::size_t i = 0; i < record.size(); ++i) {
        const int row = 4 + 2 * static_cast<int>(i / 80), col = 1 + static_cast<int>(i % 80);
        ASSERT_EQ(pty->cell(row, col).ch,
                  vorn::cp437_to_unicode(static_cast<std::uint8_t>(record[i])))
            << "byte " << i << " (" << int(static_cast<unsigned char>(record[i])) << ")";
    }
    EXPECT_EQ(pty->title(), "");
    EXPECT_TRUE(only_own_controls(pty->output()));
    // A pass writes the bytes as they were.
    answer_delete(*pty);
    ASSERT_TRUE(pty->wait_for_text("Changed 2 records. They are in: HOST.1", 24));
    EXPECT_EQ(dir.read("HOST.1"), record.substr(1) + "\r\necond\r\n");
    pty->ctrl('c');
    expect_end_by_signal(*pty, SIGINT);
    EXPECT_TRUE(only_own_controls(pty->output()));
}

TEST_F(FaultsE2E, HostileBytesTypedInANameNeverReachAFileNameOrTheTerminal) {
    dir.write("IN.SDF", numbered_records(3));
    auto pty = start();
    ASSERT_TRUE(pty->wait_for_text("Enter filename to be CUT  : ", 1, 1));
    pty->type("IN.SDF\r");
    ASSERT_TRUE(pty->wait_for_text("Enter filename to be made : ", 2, 1));
    // Control keys, a colour sequence, a C1 control and bytes that are no UTF-8 typed into the
    // name; a letter of the code page's upper half comes through as itself.
    pty->type("O\x01\x02U\x1b[31mT\xc2\x9b\xff\xfe\xc3\xa9.1\r");
    ASSERT_TRUE(pty->wait_for_text("Select: "));
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        const auto decoded = decode_utf8(name);
        ASSERT_TRUE(decoded) << "a file name that is no UTF-8";
        for (const char32_t c : *decoded) {
            EXPECT_TRUE(c >= 0x20 && c != 0x7f && !(c >= 0x80 && c <= 0x9f))
                << "a control in the file name " << name;
        }
    }
    EXPECT_TRUE(only_own_controls(pty->output()));
    pty->type("q\r");
    expect_clean_end(*pty);
    EXPECT_TRUE(only_own_controls(pty->output()));
}

TEST_F(FaultsE2E, ATerminalMadeTooSmallDuringAPassWaitsAndThePassEnds) {
    const std::string first = numbered_records(100);
    dir.write("IN.SDF", first);
    auto pty = start();
    ASSERT_TRUE(to_menu(*pty, "IN.SDF", "OUT.1"));
    fs::remove(path("IN.SDF"));
    ASSERT_EQ(::mkfifo(path("IN.SDF").c_str(), 0644), 0);
    answer_delete(*pty);
    PipeWriter writer(path("IN.SDF"));
    ASSERT_TRUE(writer.is_open());
    writer.write(first);
    ASSERT_TRUE(pty->wait_until([&] { return writer.unread() == 0 && waits_in_read(pty->pid()); },
                                "the pass to wait for more input"));
    pty->resize(20, 60);
    const std::string more = numbered_records(2000);
    writer.write(more);
    writer.close();
    ASSERT_TRUE(pty->wait_for_text("Make the window larger to go on"));
    pty->type("\r");  // dropped: nobody sees the screen it would answer
    pty->resize(25, 80);
    ASSERT_TRUE(pty->wait_for_text("Changed 2100 records. They are in: OUT.1", 24));
    EXPECT_TRUE(pty->wait_for_text("press [ENTER]", 25));
    EXPECT_EQ(dir.read("OUT.1"), without_first_bytes(first + more));
    pty->ctrl('c');
    expect_end_by_signal(*pty, SIGINT);
}

TEST_F(FaultsE2E, TheProgressBarShowsWhileTheInputIsSlowToCome) {
    const std::string first = numbered_records(100);
    dir.write("IN.SDF", first);
    auto pty = start();
    ASSERT_TRUE(to_menu(*pty, "IN.SDF", "OUT.1"));
    fs::remove(path("IN.SDF"));
    ASSERT_EQ(::mkfifo(path("IN.SDF").c_str(), 0644), 0);
    answer_delete(*pty);
    PipeWriter writer(path("IN.SDF"));
    ASSERT_TRUE(writer.is_open());
    writer.write(first.substr(0, 42));
    // One record read, the rest not yet there: the user sees the pass has begun.
    ASSERT_TRUE(pty->wait_for_text("Percent Completed: ", 25, 1));
    writer.write(first.substr(42));
    writer.close();
    ASSERT_TRUE(pty->wait_for_text("Changed 100 records. They are in: OUT.1", 24));
    pty->ctrl('c');
    expect_end_by_signal(*pty, SIGINT);
}

TEST_F(FaultsE2E, TheWaitNoticeIsOnTheScreenWhileASeekStillReads) {
    const std::string records = numbered_records(3);
    dir.write("IN.SDF", records);
    auto pty = start();
    ASSERT_TRUE(to_menu(*pty, "IN.SDF", "OUT.1"));
    fs::remove(path("IN.SDF"));
    ASSERT_EQ(::mkfifo(path("IN.SDF").c_str(), 0644), 0);
    pty->press(Key::Down);
    PipeWriter writer(path("IN.SDF"));
    ASSERT_TRUE(writer.is_open());
    writer.write(records.substr(0, 42));
    // Record 2 has not come yet: the seek still reads, and the user is told to wait.
    ASSERT_TRUE(pty->wait_for_text(" Please wait... ", 4, 34, 5.0));
    EXPECT_TRUE(pty->wait_for_text("This record # 1 ", 7, 8));
    writer.write(records.substr(42));
    writer.close();
    ASSERT_TRUE(pty->wait_for_text("This record # 2 ", 7, 8));
    pty->ctrl('c');
    expect_end_by_signal(*pty, SIGINT);
}

TEST_F(FaultsE2E, AFileOfHundredsOfGibibytesStartsItsPass) {
    // A sparse file of 256 GiB that starts with an empty record: the estimate of its records
    // is beyond what 32 bits count, and the pass must still start (and end when asked).
    const std::string big = path("HUGE.SDF");
    std::ofstream(big, std::ios::binary) << "\r\nsecond\r\n";
    if (::truncate(big.c_str(), static_cast<off_t>(std::uint64_t{256} << 30)) != 0)
        GTEST_SKIP() << "no sparse file of 256 GiB here";
    auto pty = start();
    ASSERT_TRUE(to_menu(*pty, "HUGE.SDF", "HUGE.1"));
    EXPECT_TRUE(pty->wait_for_text("This record # 1 has 0 bytes."));
    answer_delete(*pty);
    ASSERT_TRUE(pty->wait_for_text("Percent Completed: ", 25, 1));
    pty->ctrl('c');
    expect_end_by_signal(*pty, SIGINT);
    EXPECT_EQ(dir.read("HUGE.1").substr(0, 9), "\r\necond\r\n");
}

TEST_F(FaultsE2E, AFilterOntoADiskThatFillsUpKeepsTheRecordsOfAnEarlierFilter) {
    fs::create_directory(path("DISK"));
    if (::mount("tmpfs", path("DISK").c_str(), "tmpfs", 0, "size=65536") != 0)
        GTEST_SKIP() << "no memory disk can be mounted here: " << std::strerror(errno);
    struct Unmount {
        std::string where;
        ~Unmount() { ::umount2(where.c_str(), MNT_DETACH); }
    } unmount{path("DISK")};
    std::string earlier;
    for (int i = 0; i < 100; ++i) earlier += "an earlier Filter's record\r\n";
    dir.write("DISK/OUT.MET", earlier);
    const std::string input = numbered_records(60000);
    dir.write("IN.SDF", input);

    auto pty = start();
    ASSERT_TRUE(to_menu(*pty, "IN.SDF", "DISK/OUT.1"));
    pty->type("f\r");
    ASSERT_TRUE(pty->wait_for_text("Look for what DATA?"));
    pty->type("R0\r");
    ASSERT_TRUE(pty->wait_for_text("nywhere in record? (s/A) "));
    pty->type("a\r");
    ASSERT_TRUE(pty->wait_for_text("Start at what byte position"));
    pty->type("1\r");
    ASSERT_TRUE(pty->wait_for_text("To what byte position"));
    pty->type("5\r");
    ASSERT_TRUE(report_with_code(*pty, 61));
    pty->type("\r");
    expect_clean_end(*pty, 61);
    EXPECT_EQ(dir.read("IN.SDF"), input);
    const std::string met = dir.read("DISK/OUT.MET");
    ASSERT_GE(met.size(), earlier.size());
    EXPECT_EQ(met.substr(0, earlier.size()), earlier);
    // After the earlier records, the records of this Filter as far as the disk held them.
    const std::string added = met.substr(earlier.size());
    EXPECT_EQ(added, input.substr(0, added.size()));
}

}  // namespace
