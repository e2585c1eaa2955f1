// The batch tools of the real program when the system goes wrong under them: a full disk, an
// output that may not be written, the longest records and one byte more, more records than a
// Number counts exactly, a file beyond 4 GiB, a signal while the input waits, and names made
// of hostile bytes. In every case the defined report, the failure's code as the exit status
// (or the signal's), and every byte already in a file kept.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/batch_fixture.h"
#include "support/sanitized.h"

namespace {

using vorn::testing::sanitized_build;

namespace fs = std::filesystem;

using vorn::testing::Outcome;
using vorn::testing::report;
using vorn::testing::report_head;

class FaultsTest : public vorn::testing::BatchFixture {
  protected:
    void TearDown() override {
        for (const auto& m : mounts_) ::umount2(m.c_str(), MNT_DETACH);
        BatchFixture::TearDown();
    }

    // A folder of the scratch folder that holds at most `bytes` (a small memory disk);
    // false where the system lets no disk be mounted.
    bool small_disk(const std::string& name, std::size_t bytes) {
        std::filesystem::create_directory(dir_ / name);
        const std::string options = "size=" + std::to_string(bytes);
        if (::mount("tmpfs", path(name).c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
        mounts_.push_back(path(name));
        return true;
    }

    std::vector<std::string> mounts_;
};

std::string records(int count, const std::string& record) {
    std::string out;
    out.reserve(static_cast<std::size_t>(count) * (record.size() + 2));
    for (int i = 0; i < count; ++i) out += record + "\r\n";
    return out;
}

TEST_F(FaultsTest, AFullDiskGivesCode61AndTheInputStays) {
    const std::string input = records(1000, "0123456789ABCDEFGHIJ");
    write_file("IN.SDF", input);
    fs::create_symlink("/dev/full", dir_ / "IN.LEF");
    const Outcome o = run({"IN.SDF", "/H10"});
    EXPECT_EQ(o.status, 61);
    EXPECT_NE(o.out.find(report_head + " 61 "), std::string::npos) << o.out;
    EXPECT_EQ(o.err, "vornsdf: IN.LEF: the disk is full (code 61 at 640)\n");
    EXPECT_EQ(read_file("IN.SDF"), input);
}

TEST_F(FaultsTest, ADiskThatFillsUpKeepsWhatTheOutputHeldBefore) {
    if (!small_disk("DISK", 64 * 1024)) GTEST_SKIP() << "no memory disk can be mounted here";
    const std::string kept = records(100, "kept from an earlier run");
    write_file("DISK/SIZE30.SDF", kept);
    // Far more than the disk holds: the output fills it in the middle of the run.
    write_file("IN.SDF", records(20000, "x"));
    const Outcome o = run({"../IN.SDF", "/F30"}, "\n", "DISK");
    EXPECT_EQ(o.status, 61);
    EXPECT_NE(o.out.find(report_head + " 61 "), std::string::npos) << o.out;
    const std::string now = read_file("DISK/SIZE30.SDF");
    EXPECT_EQ(now.substr(0, kept.size()), kept);
    // What went in before the disk was full is whole records of the run.
    const std::string after = now.substr(kept.size());
    const std::string fixed = "x" + std::string(29, ' ') + "\r\n";
    for (std::size_t at = 0; at + fixed.size() <= after.size(); at += fixed.size()) {
        ASSERT_EQ(after.substr(at, fixed.size()), fixed) << "at byte " << at;
    }
}

TEST_F(FaultsTest, AReadOnlyOutputIsRefusedAndKeptAsItWas) {
    // Root writes through mode bits; the program refuses a file that no one may write all
    // the same, as DOS refused a read-only file.
    write_file("IN.SDF", records(10, "abcdef"));
    write_file("IN.LEF", "older\r\n");
    fs::permissions(dir_ / "IN.LEF", fs::perms::owner_read | fs::perms::group_read);
    const Outcome o = run({"IN.SDF", "/H3"});
    EXPECT_EQ(o.status, 75);
    EXPECT_EQ(o.out, report(75, 560));
    EXPECT_EQ(o.err,
              "vornsdf: IN.LEF: access is refused, or the name is a directory (code 75 at 560)\n");
    EXPECT_EQ(read_file("IN.LEF"), "older\r\n");
}

TEST_F(FaultsTest, TheLongestRecordPassesAndOneByteMoreIsCode5) {
    const std::string longest(32766, 'L');
    write_file("OK.SDF", "ab\r\n" + longest + "\r\ncd\r\n");
    Outcome o = run({"OK.SDF", "/T"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out.rfind("There were 3 records.  Maximum size: 32766 ,Minimum: 2 .", 0), 0u)
        << o.out;

    // Split keeps every byte of the longest record.
    o = run({"OK.SDF", "/H1"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(read_file("OK.RIG"), "b\r\n" + longest.substr(1) + "\r\nd\r\n");

    write_file("LONG.SDF", "ab\r\n" + longest + "L\r\ncd\r\n");
    o = run({"LONG.SDF", "/H1"});
    EXPECT_EQ(o.status, 5);
    EXPECT_EQ(o.out, report(5, 630));
    EXPECT_EQ(o.err,
              "vornsdf: LONG.SDF: a record longer than 32,766 bytes, or a value that cannot be "
              "used (code 5 at 630)\n");
    // The record before the long one was written before the failure and stays.
    EXPECT_EQ(read_file("LONG.LEF"), "a\r\n");
    EXPECT_EQ(read_file("LONG.RIG"), "b\r\n");
}

TEST_F(FaultsTest, MoreRecordsThanANumberCountsKeepTheFilesExact) {
    if (sanitized_build) GTEST_SKIP() << "17 million records take too long under the sanitizers";
    // 17,000,000 empty records: past 16,777,216 a Number no longer counts in ones.
    const std::size_t count = 17000000;
    std::string input;
    input.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) input += "\r\n";
    input += "last";
    write_file("MANY.SDF", input);
    input.clear();
    Outcome o = run({"MANY.SDF", "/T"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out.rfind("There were 1.7E+07 records.  Maximum size: 4 ,Minimum: 0 .", 0), 0u)
        << o.out;
    o = run({"MANY.SDF", "/H2"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(fs::file_size(dir_ / "MANY.LEF"), count * 2 + 4);
    EXPECT_EQ(fs::file_size(dir_ / "MANY.RIG"), count * 2 + 4);
    const std::string right = read_file("MANY.RIG");
    EXPECT_EQ(right.substr(right.size() - 8), "\r\n\r\nst\r\n");
    const std::string left = read_file("MANY.LEF");
    EXPECT_EQ(left.substr(left.size() - 6), "\r\nla\r\n");
}

TEST_F(FaultsTest, AFileBeyondFourGibibytesIsReadToItsEnd) {
    // A sparse file: a record, a hole of bytes 0 (dropped as they are read) past 4 GiB, and a
    // record beyond it, so that any 32-bit position or length would lose the end. On a
    // memory disk, where reading a hole costs no page of the cache, when there is one.
    fs::path folder = dir_;
    if (fs::is_directory("/dev/shm")) {
        char pattern[] = "/dev/shm/vorn-faults-XXXXXX";
        if (mkdtemp(pattern) != nullptr) folder = pattern;
    }
    struct Remove {
        fs::path folder;
        bool own;
        ~Remove() {
            std::error_code ignored;
            if (own) fs::remove_all(folder, ignored);
        }
    } remove{folder, folder != dir_};
    const fs::path big = folder / "BIG.SDF";
    std::ofstream(big, std::ios::binary) << "first record\r\n";
    const std::uint64_t hole_end = (std::uint64_t{1} << 32) + 1000;
    ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(hole_end)), 0);
    std::ofstream(big, std::ios::binary | std::ios::app) << "the last one\r\n";
    const Outcome o = run({fs::relative(big, dir_).string(), "/T"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out.rfind("There were 2 records.  Maximum size: 12 ,Minimum: 12 .", 0), 0u)
        << o.out;
}

TEST_F(FaultsTest, ASignalWhileTheInputWaitsKeepsEveryRecordWritten) {
    ASSERT_EQ(::mkfifo(path("IN.SDF").c_str(), 0644), 0);
    const pid_t pid = spawn({"IN.SDF", "/H3"});
    const int fd = ::open(path("IN.SDF").c_str(), O_WRONLY | O_CLOEXEC);  // waits for the program
    ASSERT_GE(fd, 0);
    const std::string part = records(2000, "abcdefgh");
    ASSERT_EQ(::write(fd, part.data(), part.size()), static_cast<ssize_t>(part.size()));
    // Once the program has read the part it waits for more; then it is told to end.
    for (int i = 0; i < 10000; ++i) {
        int unread = -1;
        ::ioctl(fd, FIONREAD, &unread);
        std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
        long number = -1;
        if (unread == 0 && call >> number && number == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::kill(pid, SIGTERM);
    const Outcome o = finish(pid);
    ::close(fd);
    EXPECT_EQ(o.status, 128 + SIGTERM);
    EXPECT_EQ(read_file("IN.LEF"), records(2000, "abc"));
    EXPECT_EQ(read_file("IN.RIG"), records(2000, "defgh"));
}

TEST_F(FaultsTest, HostileBytesInANameNeverReachTheOutputRaw) {
    write_file("IN.SDF", records(3, "abc"));
    for (const std::string name : {"\x1b]0;owned\x07.SDF", "\x1b[2J\x1b[31m.SDF",
                                   "\xc2\x9b"
                                   "31m.SDF",
                                   "\xff\xfe.SDF", "A\rB.SDF"}) {
        const Outcome o = run({name, "/T"}, "\n");
        EXPECT_EQ(o.status, 64);
        for (const char c : o.out + o.err) {
            const auto byte = static_cast<unsigned char>(c);
            EXPECT_TRUE(byte == '\n' || (byte >= 32 && byte != 127)) << "byte " << int(byte);
        }
        EXPECT_EQ(o.out, report(64, 550)) << o.out;
    }
}

}  // namespace
