#include "foundation/output_writer.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <system_error>
#include <utility>

namespace vorn {

int write_bytes(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return ENOSPC;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

std::unique_ptr<OutputWriter> OutputWriter::start(int fd, std::size_t capacity) {
    std::unique_ptr<OutputWriter> writer(new OutputWriter());
    writer->spare_.reset(new std::uint8_t[capacity]);
    // Signals are for the program's own thread, which acts on them.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    try {
        writer->thread_ = std::thread([w = writer.get(), fd] { w->run(fd); });
    } catch (const std::system_error&) {
        // No thread to be had: the caller writes its buffers itself.
        writer.reset();
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return writer;
}

OutputWriter::~OutputWriter() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void OutputWriter::run(int fd) {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return busy_ || quit_; });
        if (!busy_) return;
        const std::uint8_t* const data = spare_.get();
        const std::size_t size = job_size_;
        lock.unlock();
        const int failed = write_bytes(fd, data, size);
        lock.lock();
        if (failed != 0 && error_ == 0) error_ = failed;
        busy_ = false;
        changed_.notify_all();
    }
}

int OutputWriter::wait_idle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !busy_; });
    return std::exchange(error_, 0);
}

void OutputWriter::write(std::unique_ptr<std::uint8_t[]>& buffer, std::size_t size) {
    {
        std::lock_guard lock(mutex_);
        std::swap(buffer, spare_);
        job_size_ = size;
        busy_ = true;
    }
    changed_.notify_all();
}

}  // namespace vorn
