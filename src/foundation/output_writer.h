#pragma once
// Writing a file's bytes out: every byte or the system's error, and a thread that writes a
// full buffer while the program fills the next one.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace vorn {

// Writes every byte; the system's error number when that fails, else 0.
int write_bytes(int fd, const std::uint8_t* data, std::size_t size);

// A thread that writes a full buffer to the file while the program fills the other one, so
// that cutting records and the system's copying of them overlap. Started only for an
// output larger than one buffer.
class OutputWriter {
  public:
    // A writer to `fd` with an idle buffer of `capacity` bytes; nullptr when no thread can be
    // had. Signals stay with the program's own thread, which acts on them.
    static std::unique_ptr<OutputWriter> start(int fd, std::size_t capacity);
    ~OutputWriter();  // after the buffer in hand is written
    OutputWriter(const OutputWriter&) = delete;
    OutputWriter& operator=(const OutputWriter&) = delete;

    // Waits for the buffer in hand; the error number of a failed write (taken, so that a
    // failure is reported once), or 0.
    int wait_idle();
    // Gives the first `size` bytes of `buffer` to the thread to write, and `buffer` the idle
    // buffer in their place. Only when idle.
    void write(std::unique_ptr<std::uint8_t[]>& buffer, std::size_t size);

  private:
    OutputWriter() = default;
    void run(int fd);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::unique_ptr<std::uint8_t[]> spare_;  // the buffer being written, or idle
    std::size_t job_size_ = 0;
    bool busy_ = false;
    bool quit_ = false;
    int error_ = 0;  // the error number of a write that failed, until it is reported
    std::thread thread_;
};

}  // namespace vorn
