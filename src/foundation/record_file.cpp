#include "foundation/record_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "foundation/cp437.h"
#include "foundation/failure.h"
#include "foundation/stop.h"

namespace vorn {

namespace {

constexpr std::uint8_t cr = 13;
constexpr std::uint8_t lf = 10;
constexpr std::uint8_t eof_mark = 26;
constexpr std::size_t tail_searched = 128;  // where an end-of-file mark is looked for

// Reads go through a buffer small enough to stay in the processor's cache while its records
// are cut; writes gather into a large one so that the system is called seldom.
std::size_t g_read_buffer_size = std::size_t{64} << 10;
std::size_t g_write_buffer_size = std::size_t{512} << 10;
// Bytes allocated past a read buffer's end, so that the scanner may load whole blocks.
constexpr std::size_t scan_slack = 64;

// The failure code a system error stands for. A missing file (ENOENT) is refined by the
// caller, which knows whether the directory is there.
int code_for_errno(int error) {
    switch (error) {
        case ENOENT:
            return code::file_not_found;
        case ENOTDIR:
            return code::path_not_found;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return code::path_file_access_error;
        case ETXTBSY:
        case EBUSY:
            return code::permission_denied;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return code::disk_full;
        case EMFILE:
        case ENFILE:
            return code::too_many_files;
        case ENAMETOOLONG:
        case ELOOP:
        case EINVAL:
            return code::bad_file_name;
        case ENXIO:
        case ENODEV:
            return code::device_unavailable;
        default:
            return code::device_io_error;
    }
}

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

bool has_drive(std::string_view name) {
    return name.size() >= 2 && name[1] == ':' &&
           ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

// ENOENT on a path: file not found when its directory is there, path not found otherwise.
int missing_code(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return code::file_not_found;
    const std::string dir = slash == 0 ? std::string("/") : path.substr(0, slash);
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return code::file_not_found;
    return code::path_not_found;
}

int failure_code(int error, const std::string& path) {
    return error == ENOENT ? missing_code(path) : code_for_errno(error);
}

// The checks every operation that takes a name makes before the file system sees it; the
// path the name reaches.
std::string checked_path(std::string_view name, int location) {
    if (name.empty() || is_bad_name(name, true)) throw RunFailure(code::bad_file_name, location);
    // There are no drives here: a drive letter names a path that cannot be reached.
    if (has_drive(name)) throw RunFailure(code::path_not_found, location);
    return resolve_name(name);
}

char fold(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool same_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

bool path_exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The entry of `dir` whose name equals `part` but for the case of its letters; the first in
// byte order when several do, so the choice never depends on the directory's order.
std::optional<std::string> match_in_directory(const std::string& dir, std::string_view part) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return std::nullopt;
    std::optional<std::string> best;
    while (const dirent* entry = ::readdir(d)) {
        const std::string_view entry_name(entry->d_name);
        if (same_folded(entry_name, part) && (!best || entry_name < *best)) {
            best = std::string(entry_name);
        }
    }
    ::closedir(d);
    return best;
}

// Writes every byte; the system's error number when that fails, else 0.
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

// Marks where the bytes 0, 13 and 26 (the bytes the reading rule looks at) stand among the
// `size` bytes at `p`: bit b of word w for byte 64 w + b, no bit past the end. The whole
// buffer is looked at once as it arrives, so that finding the end of each record afterwards
// takes a few instructions. The bytes up to a block boundary past the end may be read.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("avx2"))) void mark_specials_avx2(const std::uint8_t* p, std::size_t size,
                                                        std::uint64_t* marks) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i cr_bytes = _mm256_set1_epi8(static_cast<char>(cr));
    const __m256i mark_bytes = _mm256_set1_epi8(static_cast<char>(eof_mark));
    for (std::size_t i = 0; i < size; i += 64) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
        const __m256i low_hits = _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpeq_epi8(low, zero), _mm256_cmpeq_epi8(low, cr_bytes)),
            _mm256_cmpeq_epi8(low, mark_bytes));
        const __m256i high_hits = _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpeq_epi8(high, zero), _mm256_cmpeq_epi8(high, cr_bytes)),
            _mm256_cmpeq_epi8(high, mark_bytes));
        marks[i / 64] =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(low_hits)) |
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high_hits)))
             << 32);
    }
}

void mark_specials_sse2(const std::uint8_t* p, std::size_t size, std::uint64_t* marks) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i cr_bytes = _mm_set1_epi8(static_cast<char>(cr));
    const __m128i mark_bytes = _mm_set1_epi8(static_cast<char>(eof_mark));
    const auto hits = [&](const std::uint8_t* at) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, zero), _mm_cmpeq_epi8(block, cr_bytes)),
                         _mm_cmpeq_epi8(block, mark_bytes)))));
    };
    for (std::size_t i = 0; i < size; i += 64) {
        marks[i / 64] = hits(p + i) | (hits(p + i + 16) << 16) | (hits(p + i + 32) << 32) |
                        (hits(p + i + 48) << 48);
    }
}

using Marker = void (*)(const std::uint8_t*, std::size_t, std::uint64_t*);
const Marker mark_any_specials = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? mark_specials_avx2 : mark_specials_sse2;
}();
#else
void mark_any_specials(const std::uint8_t* p, std::size_t size, std::uint64_t* marks) {
    for (std::size_t i = 0; i < size; i += 64) {
        std::uint64_t word = 0;
        for (std::size_t b = 0; b < 64; ++b) {
            const std::uint8_t c = p[i + b];
            if (c == 0 || c == cr || c == eof_mark) word |= std::uint64_t{1} << b;
        }
        marks[i / 64] = word;
    }
}
#endif

void mark_specials(const std::uint8_t* p, std::size_t size, std::uint64_t* marks) {
    mark_any_specials(p, size, marks);
    if (size % 64 != 0) marks[size / 64] &= (std::uint64_t{1} << (size % 64)) - 1;
}

// The number of bytes 0 at `p`, at most `size`, eight at a time.
std::size_t zero_run(const std::uint8_t* p, std::size_t size) {
    std::size_t i = 0;
    for (std::uint64_t word; i + 8 <= size; i += 8) {
        std::memcpy(&word, p + i, 8);
        if (word != 0) break;
    }
    while (i < size && p[i] == 0) ++i;
    return i;
}

}  // namespace

void set_record_buffer_size(std::size_t bytes) {
    g_read_buffer_size = g_write_buffer_size = std::max<std::size_t>(bytes, 2);
}

// ---- RecordFile ----

// A thread that writes a full buffer to the file while the program fills the other one, so
// that cutting records and the system's copying of them overlap. Started only for an
// output larger than one buffer.
struct RecordFile::Writer {
    std::mutex mutex;
    std::condition_variable changed;
    std::unique_ptr<std::uint8_t[]> spare;  // the buffer being written, or idle
    std::size_t job_size = 0;
    bool busy = false;
    bool quit = false;
    int error = 0;  // the error number of a write that failed, until it is reported
    std::thread thread;

    void run(int fd) {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return busy || quit; });
            if (!busy) return;
            const std::uint8_t* const data = spare.get();
            const std::size_t size = job_size;
            lock.unlock();
            const int failed = write_bytes(fd, data, size);
            lock.lock();
            if (failed != 0 && error == 0) error = failed;
            busy = false;
            changed.notify_all();
        }
    }
    // Waits for the buffer in hand; the error number of a failed write (taken, so that a
    // failure is reported once), or 0.
    int wait_idle() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return !busy; });
        return std::exchange(error, 0);
    }
    void stop() {
        {
            std::lock_guard lock(mutex);
            quit = true;
        }
        changed.notify_all();
        thread.join();
    }
};

RecordFile::~RecordFile() {
    if (writer_) writer_->stop();
    if (fd_ >= 0) ::close(fd_);
}

// The next buffer of the file: its bytes, 0 at the end; RunFailure for a failed read.
std::size_t RecordFile::read_buffer() {
    ssize_t n;
    do {
        n = ::read(fd_, buffer_.get(), capacity_);
        // A read that waits (a pipe) is cut short by a request to end the program.
        if (n < 0 && errno == EINTR) check_stop();
    } while (n < 0 && errno == EINTR);
    if (n < 0) throw RunFailure(code_for_errno(errno), location_);
    const auto size = static_cast<std::size_t>(n);
    if (size > 0) mark_specials(buffer_.get(), size, marks_.get());
    return size;
}

// Reads on until an unread byte is there or the file has ended.
bool RecordFile::fill() {
    while (!eof_mark_) {
        // A request to end is acted on between buffers too: one record can span gigabytes
        // of bytes 0, which are dropped.
        check_stop();
        begin_ = end_ = 0;
        const std::size_t n = read_buffer();
        if (n == 0) {
            eof_mark_ = true;
            return false;
        }
        file_offset_ += static_cast<std::uint64_t>(n);
        end_ = n;
        // The line feed of a carriage return that ended the last buffer goes with it.
        if (skip_lf_ && buffer_[0] == lf) begin_ = 1;
        skip_lf_ = false;
        if (begin_ < end_) return true;
    }
    return false;
}

void RecordFile::take(std::string& record, std::size_t from, std::size_t to, int location) {
    if (record.size() + (to - from) > max_record_length) {
        throw RunFailure(code::illegal_function_call, location);
    }
    record.append(reinterpret_cast<const char*>(buffer_.get() + from), to - from);
}

void RecordFile::read_record(std::string& record, int location) {
    check_stop();
    location_ = location;
    if (mode_ != Mode::Read) throw RunFailure(code::bad_file_mode, location);
    if (at_end()) throw RunFailure(code::input_past_end, location);
    read_into(record, location);
}

std::string_view RecordFile::read_view_slow(int location) {
    check_stop();
    location_ = location;
    if (mode_ != Mode::Read) throw RunFailure(code::bad_file_mode, location);
    if (at_end()) throw RunFailure(code::input_past_end, location);
    if (std::string_view record; view_in_buffer(record, location)) return record;
    read_into(scratch_, location);
    return scratch_;
}

void RecordFile::read_into(std::string& record, int location) {
    record.clear();
    for (;;) {
        if (begin_ == end_ && !fill()) return;  // the end of the file ends the record
        const std::uint8_t* const base = buffer_.get();
        const std::size_t at = next_special(begin_);
        take(record, begin_, at, location);
        if (at == end_) {
            begin_ = end_;
            continue;
        }
        const std::uint8_t byte = base[at];
        begin_ = at + 1;
        if (byte == 0) {
            // Dropped, and the bytes 0 after it with it at once: a file with a hole (a sparse
            // or preallocated file) holds them by the million.
            begin_ += zero_run(base + begin_, end_ - begin_);
            continue;
        }
        if (byte == eof_mark) {
            // The mark stays unread and nothing after it is ever read.
            begin_ = end_ = at;
            eof_mark_ = true;
            return;
        }
        if (!record.empty() && record.back() == static_cast<char>(lf)) {
            // A carriage return right after a line feed of this record belongs to it.
            take(record, at, at + 1, location);
            continue;
        }
        // The record ends here; a line feed right after the carriage return goes with it.
        if (begin_ == end_) {
            skip_lf_ = true;
        } else if (base[begin_] == lf) {
            ++begin_;
        }
        return;
    }
}

bool RecordFile::at_end_slow() {
    if (mode_ != Mode::Read) return true;
    if (begin_ == end_ && !fill()) return true;
    if (buffer_[begin_] != eof_mark) return false;
    begin_ = end_;
    eof_mark_ = true;
    return true;
}

std::optional<std::uint8_t> RecordFile::peek_byte() {
    if (at_end()) return std::nullopt;
    return buffer_[begin_];
}

std::optional<std::uint8_t> RecordFile::next_byte() {
    if (at_end()) return std::nullopt;
    return buffer_[begin_++];
}

void RecordFile::write_line_slow(std::string_view text, int location) {
    if (mode_ != Mode::Append) throw RunFailure(code::bad_file_mode, location);
    if (text.size() + 2 <= capacity_) {
        hand_off(location);
    } else {
        // Longer than the whole buffer: straight to the file, after what came before it.
        flush(location);
        if (const int failed =
                write_bytes(fd_, reinterpret_cast<const std::uint8_t*>(text.data()), text.size())) {
            throw RunFailure(code_for_errno(failed), location);
        }
        file_offset_ += text.size();
        text = {};
    }
    std::uint8_t* const out = buffer_.get() + end_;
    if (!text.empty()) std::memcpy(out, text.data(), text.size());
    out[text.size()] = cr;
    out[text.size() + 1] = lf;
    end_ += text.size() + 2;
}

bool RecordFile::make_room(std::size_t bytes, int location) {
    if (mode_ != Mode::Append) throw RunFailure(code::bad_file_mode, location);
    if (bytes > capacity_) return false;
    if (end_ + bytes > capacity_) hand_off(location);
    return true;
}

void RecordFile::write_line(std::string_view text, std::size_t width, char pad, int location) {
    if (text.size() >= width) {
        write_line(text.substr(0, width), location);
        return;
    }
    if (mode_ != Mode::Append) throw RunFailure(code::bad_file_mode, location);
    if (end_ + width + 2 > capacity_) {
        if (width + 2 <= capacity_) {
            hand_off(location);
        } else {
            // Wider than the whole buffer: piece by piece.
            write_line_slow(std::string(text) + std::string(width - text.size(), pad), location);
            return;
        }
    }
    std::uint8_t* const out = buffer_.get() + end_;
    if (!text.empty()) std::memcpy(out, text.data(), text.size());
    std::memset(out + text.size(), static_cast<unsigned char>(pad), width - text.size());
    out[width] = cr;
    out[width + 1] = lf;
    end_ += width + 2;
}

void RecordFile::hand_off(int location) {
    if (end_ == 0) return;
    if (!writer_) {
        auto writer = std::make_unique<Writer>();
        writer->spare.reset(new std::uint8_t[capacity_]);
        // Signals are for the program's own thread, which acts on them.
        sigset_t all, previous;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &previous);
        try {
            writer->thread = std::thread([w = writer.get(), fd = fd_] { w->run(fd); });
            writer_ = std::move(writer);
        } catch (const std::system_error&) {
            // No thread to be had: the buffer is written here instead.
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        if (!writer_) {
            flush(location);
            return;
        }
    }
    if (const int failed = writer_->wait_idle()) {
        end_ = 0;  // what cannot be written is given up, so a failure is reported once
        throw RunFailure(code_for_errno(failed), location);
    }
    {
        std::lock_guard lock(writer_->mutex);
        std::swap(buffer_, writer_->spare);
        writer_->job_size = end_;
        writer_->busy = true;
    }
    writer_->changed.notify_all();
    file_offset_ += end_;
    end_ = 0;
}

void RecordFile::flush(int location) {
    if (mode_ != Mode::Append) return;
    if (writer_) {
        hand_off(location);
        if (const int failed = writer_->wait_idle()) {
            throw RunFailure(code_for_errno(failed), location);
        }
        return;
    }
    if (end_ == 0) return;
    const std::size_t pending = end_;
    end_ = 0;  // what cannot be written is given up, so a failure is reported once
    file_offset_ += pending;
    if (const int failed = write_bytes(fd_, buffer_.get(), pending)) {
        throw RunFailure(code_for_errno(failed), location);
    }
}

std::uint64_t RecordFile::length() {
    struct stat st {};
    std::uint64_t size = 0;
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode))
        size = static_cast<std::uint64_t>(st.st_size);
    if (mode_ == Mode::Append) size = std::max(size, file_offset_ + end_);
    return size;
}

void RecordFile::release(int location) {
    int failure = 0;
    try {
        flush(location);
    } catch (const RunFailure& f) {
        failure = f.code;
    }
    if (writer_) {
        writer_->stop();
        writer_.reset();
    }
    if (fd_ >= 0 && ::close(fd_) != 0 && failure == 0 && mode_ == Mode::Append) {
        failure = errno == EINTR ? 0 : code_for_errno(errno);
    }
    fd_ = -1;
    if (failure != 0) throw RunFailure(failure, location);
}

// ---- RecordFiles ----

RecordFiles::RecordFiles() = default;

RecordFiles::~RecordFiles() {
    try {
        close_all(where::unknown);
    } catch (const RunFailure&) {
        // The program is ending; nothing more can be done for a file that cannot be written.
    }
}

RecordFile& RecordFiles::open_read(std::string_view name, int location) {
    const std::string path = checked_path(name, location);
    int fd;
    do {
        // Opening a pipe waits for its writer; a request to end cuts the wait short.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 && errno == EINTR) check_stop();
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw RunFailure(failure_code(errno, path), location);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw RunFailure(code::path_file_access_error, location);
    }
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    std::unique_ptr<RecordFile> file(new RecordFile());
    file->name_ = std::string(name);
    file->mode_ = RecordFile::Mode::Read;
    file->fd_ = fd;
    file->dev_ = st.st_dev;
    file->ino_ = st.st_ino;
    file->capacity_ = g_read_buffer_size;
    file->buffer_.reset(new std::uint8_t[file->capacity_ + scan_slack]());
    file->marks_.reset(new std::uint64_t[file->capacity_ / 64 + 1]());
    file->location_ = location;
    open_.push_back(std::move(file));
    return *open_.back();
}

RecordFile& RecordFiles::open_append(std::string_view name, int location) {
    const std::string path = checked_path(name, location);
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EINTR) check_stop();
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        throw RunFailure(error == ENOENT ? code::path_not_found : code_for_errno(error), location);
    }
    std::unique_ptr<RecordFile> file(new RecordFile());
    file->fd_ = fd;  // closed by the destructor on every failure below
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw RunFailure(code::device_io_error, location);
    for (const auto& open : open_) {
        if (open->dev_ == st.st_dev && open->ino_ == st.st_ino) {
            throw RunFailure(code::file_already_open, location);
        }
    }
    std::uint64_t position = 0;
    if (S_ISREG(st.st_mode)) {
        // A file marked read-only is refused whoever runs the program.
        if ((st.st_mode & 0222) == 0) throw RunFailure(code::path_file_access_error, location);
        const auto size = static_cast<std::uint64_t>(st.st_size);
        position = size;
        const std::size_t tail =
            static_cast<std::size_t>(std::min<std::uint64_t>(size, tail_searched));
        if (tail > 0) {
            std::uint8_t bytes[tail_searched];
            // The file is open for writing only; its tail is read through a second descriptor.
            const int rfd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (rfd >= 0) {
                const ssize_t got = ::pread(rfd, bytes, tail, static_cast<off_t>(size - tail));
                ::close(rfd);
                if (got > 0) {
                    if (const void* mark =
                            std::memchr(bytes, eof_mark, static_cast<std::size_t>(got))) {
                        position = size - tail +
                                   static_cast<std::uint64_t>(
                                       static_cast<const std::uint8_t*>(mark) - bytes);
                    }
                }
            }
        }
        if (::lseek(fd, static_cast<off_t>(position), SEEK_SET) < 0) {
            throw RunFailure(code_for_errno(errno), location);
        }
    }
    file->name_ = std::string(name);
    file->mode_ = RecordFile::Mode::Append;
    file->dev_ = st.st_dev;
    file->ino_ = st.st_ino;
    file->file_offset_ = position;
    file->capacity_ = g_write_buffer_size;
    file->buffer_.reset(new std::uint8_t[file->capacity_]);
    file->location_ = location;
    open_.push_back(std::move(file));
    return *open_.back();
}

void RecordFiles::close(RecordFile& file, int location) {
    for (auto it = open_.begin(); it != open_.end(); ++it) {
        if (it->get() != &file) continue;
        std::unique_ptr<RecordFile> closing = std::move(*it);
        open_.erase(it);
        closing->release(location);
        return;
    }
    throw RunFailure(code::bad_file_number, location);
}

void RecordFiles::close_all(int location) {
    std::optional<RunFailure> first;
    while (!open_.empty()) {
        std::unique_ptr<RecordFile> closing = std::move(open_.front());
        open_.pop_front();
        try {
            closing->release(location);
        } catch (const RunFailure& failure) {
            if (!first) first = failure;
        }
    }
    if (first) throw *first;
}

void RecordFiles::delete_file(std::string_view name, int location) {
    const std::string path = checked_path(name, location);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw RunFailure(failure_code(errno, path), location);
    if (S_ISDIR(st.st_mode)) throw RunFailure(code::path_file_access_error, location);
    for (const auto& open : open_) {
        if (open->dev_ == st.st_dev && open->ino_ == st.st_ino) {
            throw RunFailure(code::file_already_open, location);
        }
    }
    if (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) {
        throw RunFailure(code::path_file_access_error, location);
    }
    if (::unlink(path.c_str()) != 0) throw RunFailure(failure_code(errno, path), location);
}

bool RecordFiles::exists(std::string_view name) {
    if (name.empty() || is_bad_name(name, true) || has_drive(name)) return false;
    struct stat st {};
    return ::stat(resolve_name(name).c_str(), &st) == 0;
}

// ---- names ----

std::string resolve_name(std::string_view name) {
    bool plain = true;
    for (const char c : name) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte >= 127) plain = false;
    }
    std::string path = plain ? std::string(name) : name_to_utf8(name);
    // Directory parts may be written with either slash.
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty() || path_exists(path)) return path;

    std::string result;
    std::size_t pos = 0;
    if (path[0] == '/') {
        result = "/";
        pos = 1;
    }
    bool reachable = true;  // whether the directory built so far exists
    while (pos <= path.size()) {
        std::size_t slash = path.find('/', pos);
        if (slash == std::string::npos) slash = path.size();
        const std::string part = path.substr(pos, slash - pos);
        if (!part.empty()) {
            const bool needs_slash = !result.empty() && result.back() != '/';
            std::string candidate = result + (needs_slash ? "/" : "") + part;
            if (reachable && part != "." && part != ".." && !path_exists(candidate)) {
                if (auto match = match_in_directory(result, part)) {
                    candidate = result + (needs_slash ? "/" : "") + *match;
                } else {
                    reachable = false;
                }
            }
            result = std::move(candidate);
        }
        if (slash == path.size()) break;
        pos = slash + 1;
    }
    if (path.back() == '/' && (result.empty() || result.back() != '/')) result += '/';
    return result;
}

bool is_bad_name(std::string_view name, bool for_opening) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(name[i]);
        if (byte < 32) return true;
        switch (name[i]) {
            case '"':
            case '+':
            case ',':
            case ';':
            case '<':
            case '=':
            case '>':
            case '[':
            case ']':
            case '|':
                return true;
            case ':':
                if (!(i == 1 && has_drive(name))) return true;
                break;
            case '*':
            case '?':
                if (for_opening) return true;
                break;
            default:
                break;
        }
    }
    // One dot at most in each part of the name; "." and ".." name directories.
    std::size_t start = has_drive(name) ? 2 : 0;
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !is_separator(name[end])) ++end;
        const std::string_view part = name.substr(start, end - start);
        if (part != "." && part != ".." && std::count(part.begin(), part.end(), '.') > 1) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

DerivedName derive_prefix(std::string_view name) {
    DerivedName derived;
    derived.name = std::string(name);
    if (derived.name.find('.') == std::string::npos) derived.name += '.';
    derived.prefix = derived.name.substr(0, derived.name.find('.') + 1);
    return derived;
}

}  // namespace vorn
