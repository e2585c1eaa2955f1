#include "foundation/output_writer.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <mutex>
#include <system_error>
#include <utility>

#include "foundation/idle_spin.h"
#include "foundation/stop.h"

namespace vorn {

namespace {

// Buffers in the ring beside the one the program fills.
constexpr std::size_t ring_buffers = 2;
// The caller's own buffers that may wait to be written.
constexpr std::size_t owned_waiting = 2;
// Space reserved ahead of the writing, a step at a time; none on a file system with less
// than many steps free, so that a nearly full disk fills as it would without.
constexpr std::uint64_t reserve_step = std::uint64_t{16} << 20;
constexpr std::uint64_t reserve_only_above = 64 * reserve_step;

bool stop_requested() {
    return g_stop_signal.load(std::memory_order_relaxed) != 0;
}

// Until the descriptor takes bytes; false when a stop was requested meanwhile.
bool wait_writable(int fd) {
    for (;;) {
        if (stop_requested()) return false;
        struct pollfd p {
            fd, POLLOUT, 0
        };
        if (::poll(&p, 1, 100) > 0) return true;
    }
}

// The signal that cuts short a write of the writer thread that waits on its reader while a
// stop is requested. Its default is to be ignored: a handler that does nothing makes it
// interrupt the write (no restart) and leaves the program as it was.
constexpr int wake_signal = SIGURG;
constexpr auto wake_every = std::chrono::milliseconds(50);
// The size a pipe written to is made, if it is smaller: room enough for the writer and its
// reader to run at once, little enough that a reader which quits early is still heard of
// (the write fails) by any output much larger than it.
constexpr int pipe_size = 256 << 10;

void on_wake(int) {}

void install_wake_handler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = on_wake;
        action.sa_flags = 0;
        sigemptyset(&action.sa_mask);
        sigaction(wake_signal, &action, nullptr);
    });
}

// write_bytes for a descriptor whose kind is known: `may_wait` when it is not a regular file.
int write_all(int fd, const std::uint8_t* data, std::size_t size, bool may_wait, bool woken) {
    // A pipe, a terminal or a device can keep a write waiting for as long as its reader
    // pleases. Such a write waits where a stop is heard. A writer that is woken by a signal
    // while a stop is requested writes everything at once: the signal cuts the wait short.
    // Any other is given no more than a pipe takes at once when it says it has room, and the
    // descriptor that does not wait by itself is waited for here. Whether it waits by itself
    // is asked at every write: another program may change that of a descriptor it shares.
    const int flags = may_wait ? ::fcntl(fd, F_GETFL) : 0;
    const bool blocking = may_wait && flags >= 0 && (flags & O_NONBLOCK) == 0;
    const bool in_pieces = blocking && !woken;
    while (size > 0) {
        if (blocking && stop_requested()) return ECANCELED;
        if (in_pieces && !wait_writable(fd)) return ECANCELED;
        const ssize_t n =
            ::write(fd, data, in_pieces ? std::min<std::size_t>(size, PIPE_BUF) : size);
        if (n < 0) {
            if (errno == EAGAIN) {
                if (!wait_writable(fd)) return ECANCELED;
                continue;
            }
            if (errno == EINTR) {
                if (stop_requested()) return ECANCELED;
                continue;
            }
            return errno;
        }
        if (n == 0) return ENOSPC;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace

int write_bytes(int fd, const std::uint8_t* data, std::size_t size, bool woken) {
    struct stat st {};
    const bool may_wait = ::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode);
    return write_all(fd, data, size, may_wait, woken);
}

std::unique_ptr<OutputWriter> OutputWriter::start(int fd, std::size_t capacity,
                                                  std::uint64_t offset) {
    std::unique_ptr<OutputWriter> writer(new OutputWriter());
    writer->fd_ = fd;
    writer->capacity_ = capacity;
    writer->position_ = writer->reserved_ = offset;
    writer->spin_ = idle_spin();
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    writer->may_wait_ = known && !S_ISREG(st.st_mode);
    writer->reserving_ = known && S_ISREG(st.st_mode);
    writer->helps_ = writer->reserving_;
    // A pipe of the system's smallest size makes the writer and its reader take turns at
    // every few pages; a larger one lets both run at once. Where the system refuses, the
    // pipe stays as it is.
    if (known && S_ISFIFO(st.st_mode)) {
        const int size = ::fcntl(fd, F_GETPIPE_SZ);
        if (size >= 0 && size < pipe_size) (void)::fcntl(fd, F_SETPIPE_SZ, pipe_size);
    }
    // Signals are for the program's own thread, which acts on them; the writer hears only
    // the one that wakes it.
    install_wake_handler();
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    try {
        writer->thread_ = std::thread([w = writer.get()] { w->run(); });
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
        std::unique_lock lock(mutex_);
        quit_ = true;
        wait_done(lock, [&] { return jobs_.empty() && !writing_; });
    }
    work_.notify_one();
    thread_.join();
    give_back_reserve();
}

void OutputWriter::run() {
    sigset_t wake;
    sigemptyset(&wake);
    sigaddset(&wake, wake_signal);
    pthread_sigmask(SIG_UNBLOCK, &wake, nullptr);
    std::unique_lock lock(mutex_);
    // The program's thread may be writing a buffer itself: the next one waits for it.
    const auto ready = [&] { return !writing_ && (!jobs_.empty() || quit_); };
    for (;;) {
        // Looked for a while before sleeping, so that the next buffer handed over usually
        // finds the writer awake and wakes nobody.
        if (!ready() && spin_.count() > 0) {
            lock.unlock();
            spin_until(
                lock, spin_, [&] { return queued_.load(std::memory_order_relaxed) != 0 || quit_; },
                ready);
        }
        work_.wait(lock, ready);
        if (jobs_.empty()) return;
        write_front(lock, true);
    }
}

// The oldest buffer handed over, written by the thread that holds `lock` and finds no other
// writing: the writer's own, or the program's when it would otherwise wait for the writer.
void OutputWriter::write_front(std::unique_lock<std::mutex>& lock, bool woken) {
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    queued_.store(jobs_.size(), std::memory_order_relaxed);
    writing_ = true;
    // After a failed write the bytes that follow would leave a gap in the file: they
    // are dropped until the failure is reported.
    const bool drop = broken_;
    lock.unlock();
    int failed = 0;
    if (!drop) {
        reserve_ahead(job.size);
        failed = write_all(fd_, job.data.get(), job.size, may_wait_, woken);
        position_ += job.size;
    }
    lock.lock();
    if (failed != 0) {
        if (error_ == 0) error_ = failed;
        broken_ = true;
    }
    if (job.owned_capacity != 0) {
        --owned_;
        // Kept to be given back: the caller takes one for each it hands over, so they
        // are never more than it made.
        spent_.push_back(std::move(job));
    } else {
        empty_.push_back(std::move(job.data));
    }
    writing_ = false;
    written_.fetch_add(1, std::memory_order_relaxed);
    done_.notify_one();
    if (!jobs_.empty()) work_.notify_one();
}

// While a stop is requested, a write that waits on its reader is woken again and again
// (a signal that came just before the write began would leave it waiting), until it ends.
template <class Ready>
void OutputWriter::wait_done(std::unique_lock<std::mutex>& lock, Ready ready) {
    while (!ready()) {
        // A regular file's buffer that the writer has not begun is written here rather than
        // waited for: on a busy machine the writer may wait long for a processor.
        if (helps_ && !writing_ && !jobs_.empty() && !quit_) {
            write_front(lock, false);
            continue;
        }
        // Looked for a while before sleeping, so that the writer wakes nobody when it is done.
        if (spin_.count() > 0) {
            const std::uint64_t seen = written_.load(std::memory_order_relaxed);
            lock.unlock();
            const auto moved = [&] { return written_.load(std::memory_order_relaxed) != seen; };
            if (spin_until(lock, spin_, moved, [&] { return moved() || ready(); })) continue;
        }
        done_.wait_for(lock, wake_every);
        if (writing_ && stop_requested()) pthread_kill(thread_.native_handle(), wake_signal);
    }
}

int OutputWriter::wait_idle() {
    std::unique_lock lock(mutex_);
    wait_done(lock, [&] { return jobs_.empty() && !writing_; });
    broken_ = false;
    return std::exchange(error_, 0);
}

int OutputWriter::write(std::unique_ptr<std::uint8_t[]>& buffer, std::size_t size) {
    std::unique_lock lock(mutex_);
    if (error_ == 0 && empty_.empty() && made_ >= ring_buffers)
        wait_done(lock, [&] { return error_ != 0 || !empty_.empty(); });
    if (error_ != 0) {
        broken_ = !(jobs_.empty() && !writing_);
        return std::exchange(error_, 0);
    }
    std::unique_ptr<std::uint8_t[]> empty;
    if (!empty_.empty()) {
        empty = std::move(empty_.back());
        empty_.pop_back();
    } else {
        empty.reset(new std::uint8_t[capacity_]);
        ++made_;
        // The writer gives every buffer back into this list: room for all of them is made
        // here, where running out of memory is a failure, not on the writer's thread.
        empty_.reserve(made_);
    }
    jobs_.push_back({std::move(buffer), size});
    queued_.store(jobs_.size(), std::memory_order_relaxed);
    buffer = std::move(empty);
    lock.unlock();
    work_.notify_one();
    return 0;
}

int OutputWriter::write_owned(std::unique_ptr<std::uint8_t[]>& buffer, std::size_t size,
                              std::size_t& capacity) {
    std::unique_lock lock(mutex_);
    if (error_ == 0 && owned_ >= owned_waiting)
        wait_done(lock, [&] { return error_ != 0 || owned_ < owned_waiting; });
    if (error_ != 0) {
        broken_ = !(jobs_.empty() && !writing_);
        return std::exchange(error_, 0);
    }
    // Room in the list the writer gives the buffer back into, made here as in write().
    spent_.reserve(spent_.size() + owned_ + 1);
    jobs_.push_back({std::move(buffer), size, capacity});
    queued_.store(jobs_.size(), std::memory_order_relaxed);
    ++owned_;
    if (!spent_.empty()) {
        buffer = std::move(spent_.back().data);
        capacity = spent_.back().owned_capacity;
        spent_.pop_back();
    } else {
        buffer.reset();
        capacity = 0;
    }
    lock.unlock();
    work_.notify_one();
    return 0;
}

// Runs on the thread that writes, which is only ever one at a time.
void OutputWriter::reserve_ahead(std::size_t size) {
    if (!reserving_ || position_ + size <= reserved_) return;
    struct statvfs fs {};
    if (::fstatvfs(fd_, &fs) != 0 ||
        static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize < reserve_only_above) {
        reserving_ = false;
        return;
    }
    const std::uint64_t from = std::max(reserved_, position_);
    const std::uint64_t until = position_ + size + reserve_step;
    // A file system that cannot reserve is written as it is.
    if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from),
                    static_cast<off_t>(until - from)) != 0) {
        reserving_ = false;
        return;
    }
    reserved_ = until;
}

// The space reserved past the file's end goes back to the file system. Cutting the file at
// its own size changes no byte of it and releases exactly what lies beyond.
void OutputWriter::give_back_reserve() {
    if (reserved_ <= position_) return;
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::uint64_t>(st.st_size) >= position_)
        (void)::ftruncate(fd_, st.st_size);
}

}  // namespace vorn
