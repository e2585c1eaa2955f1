#pragma once
// Writing a file's bytes out: every byte or the system's error, and a thread that writes full
// buffers while the program fills the next ones.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vorn {

// Writes every byte; the system's error number when that fails, else 0 (ECANCELED when a
// stop is requested while a pipe or a device waits on its reader). `woken`: the caller is a
// thread that is sent a signal while such a write waits after a stop request.
int write_bytes(int fd, const std::uint8_t* data, std::size_t size, bool woken = false);

// A thread that writes full buffers to the file, in the order handed over, while the program
// fills the next ones: a few buffers in a ring, so that neither side waits for the other at
// every buffer. Started only for an output larger than one buffer. On a regular file it
// reserves the space ahead of what it writes, which spares the file system finding room at
// every write; what is reserved past the end is given back when the writer ends.
class OutputWriter {
  public:
    // A writer of buffers of `capacity` bytes to `fd`, whose next byte goes to `offset`;
    // nullptr when no thread can be had. Signals stay with the program's own thread, which
    // acts on them.
    static std::unique_ptr<OutputWriter> start(int fd, std::size_t capacity, std::uint64_t offset);
    ~OutputWriter();  // after every buffer handed over is written
    OutputWriter(const OutputWriter&) = delete;
    OutputWriter& operator=(const OutputWriter&) = delete;

    // Waits until every buffer handed over is written; the error number of a failed write
    // (taken, so that a failure is reported once), or 0.
    int wait_idle();
    // Hands the first `size` bytes of `buffer` over to be written and gives `buffer` an empty
    // one in their place, waiting only while every buffer of the ring is still to be written.
    // When an earlier write failed, hands nothing over and gives its error number (taken);
    // else 0.
    int write(std::unique_ptr<std::uint8_t[]>& buffer, std::size_t size);
    // The same for a buffer of the caller's own (of `capacity` bytes): handed over, and in its
    // place one of the caller's written earlier (with its capacity), or none, waiting only
    // while a few of them are still to be written.
    int write_owned(std::unique_ptr<std::uint8_t[]>& buffer, std::size_t size,
                    std::size_t& capacity);

  private:
    OutputWriter() = default;
    void run();
    template <class Ready>
    void wait_done(std::unique_lock<std::mutex>& lock, Ready ready);
    void write_front(std::unique_lock<std::mutex>& lock, bool woken);
    void reserve_ahead(std::size_t size);
    void give_back_reserve();

    struct Job {
        std::unique_ptr<std::uint8_t[]> data;
        std::size_t size = 0;
        std::size_t owned_capacity = 0;  // the caller's own buffer, given back: its capacity
    };
    int fd_ = -1;
    bool may_wait_ = false;  // not a regular file: its kind, known once at the start
    std::size_t capacity_ = 0;
    std::mutex mutex_;
    std::condition_variable work_;  // a buffer to write, or the end
    std::condition_variable done_;  // a buffer written
    std::deque<Job> jobs_;          // handed over, not yet written
    std::vector<std::unique_ptr<std::uint8_t[]>> empty_;
    std::vector<Job> spent_;  // the caller's own buffers, written
    std::size_t owned_ = 0;   // the caller's own buffers handed over, not yet written
    std::size_t made_ = 0;    // buffers the ring has made so far
    bool writing_ = false;    // a buffer is being written, by the writer or the program's thread
    std::atomic<bool> quit_ = false;
    // For the threads that look for work before they sleep (see idle_spin): how long; the
    // buffers handed over and those written so far, read without the lock while they look.
    std::chrono::nanoseconds spin_{0};
    std::atomic<std::size_t> queued_ = 0;
    std::atomic<std::uint64_t> written_ = 0;
    int error_ = 0;        // the error number of a write that failed, until it is reported
    bool broken_ = false;  // a write failed: the buffers after it are dropped until then
    // The writing thread's own (see `writing_`): where the next byte goes, and how far the
    // space is reserved; whether the program's thread writes a buffer the writer has not begun.
    std::uint64_t position_ = 0;
    std::uint64_t reserved_ = 0;
    bool reserving_ = false;
    bool helps_ = false;
    std::thread thread_;
};

}  // namespace vorn
