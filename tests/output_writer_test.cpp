// The writer thread and the program's thread hand buffers over whether the threads that run out
// of work look for more before they sleep or sleep at once: every byte in order, a failure
// reported once, and a stop heard while a write waits on a reader that does not read.

#include "foundation/output_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "foundation/stop.h"
#include "support/looking.h"

namespace vorn {
namespace {

using namespace std::chrono_literals;

using testing::Looking;

// Long enough that nearly every hand-over meets a thread that is awake.
constexpr std::chrono::nanoseconds spins[] = {0ns, 5ms};

constexpr std::size_t capacity = 4096;

// A buffer of the writer's size, its bytes all `byte`.
std::unique_ptr<std::uint8_t[]> filled(std::uint8_t byte) {
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[capacity]);
    std::memset(buffer.get(), byte, capacity);
    return buffer;
}

TEST(OutputWriterTest, BuffersReachTheFileInOrder) {
    for (const auto spin : spins) {
        const Looking looking(spin);
        char name[] = "/tmp/vorn-writer-XXXXXX";
        const int fd = ::mkstemp(name);
        ASSERT_GE(fd, 0);
        ::unlink(name);
        std::string expected;
        {
            const auto writer = OutputWriter::start(fd, capacity, 0);
            ASSERT_TRUE(writer);
            std::unique_ptr<std::uint8_t[]> buffer = filled(0);
            for (int i = 0; i < 300; ++i) {
                const std::size_t size = 1 + i * 13 % capacity;
                std::memset(buffer.get(), 'a' + i % 26, size);
                expected.append(size, static_cast<char>('a' + i % 26));
                ASSERT_EQ(writer->write(buffer, size), 0);
                // Now and then the program's thread waits for all of them.
                if (i % 50 == 49) {
                    ASSERT_EQ(writer->wait_idle(), 0);
                }
            }
            EXPECT_EQ(writer->wait_idle(), 0) << spin.count();
        }
        std::string written(expected.size() + 1, '\0');
        EXPECT_EQ(::pread(fd, written.data(), written.size(), 0),
                  static_cast<ssize_t>(expected.size()));
        written.resize(expected.size());
        EXPECT_TRUE(written == expected) << spin.count();
        ::close(fd);
    }
}

TEST(OutputWriterTest, AFailedWriteIsReportedOnce) {
    for (const auto spin : spins) {
        const Looking looking(spin);
        const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        {
            const auto writer = OutputWriter::start(fd, capacity, 0);
            ASSERT_TRUE(writer);
            std::unique_ptr<std::uint8_t[]> buffer = filled('x');
            int failed = 0;
            for (int i = 0; i < 20 && failed == 0; ++i) failed = writer->write(buffer, capacity);
            if (failed == 0) failed = writer->wait_idle();
            EXPECT_EQ(failed, ENOSPC) << spin.count();
            EXPECT_EQ(writer->wait_idle(), 0) << spin.count();
        }
        ::close(fd);
    }
}

// A pipe whose reader does not read: the writer's write waits in it until a stop is requested,
// which the program's thread, waiting for the writer, makes it hear.
TEST(OutputWriterTest, AStopEndsAWriteThatWaitsOnItsReader) {
    for (const auto spin : spins) {
        const Looking looking(spin);
        int pipe[2];
        ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
        {
            const auto writer = OutputWriter::start(pipe[1], std::size_t{1} << 20, 0);
            ASSERT_TRUE(writer);
            // More than the pipe holds.
            std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[std::size_t{1} << 20]());
            ASSERT_EQ(writer->write(buffer, std::size_t{1} << 20), 0);
            std::this_thread::sleep_for(20ms);
            g_stop_signal = SIGINT;
            const auto asked = std::chrono::steady_clock::now();
            EXPECT_EQ(writer->wait_idle(), ECANCELED) << spin.count();
            EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s) << spin.count();
            g_stop_signal = 0;
        }
        ::close(pipe[0]);
        ::close(pipe[1]);
    }
}

}  // namespace
}  // namespace vorn
