#include "foundation/record_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "foundation/failure.h"
#include "foundation/file_names.h"
#include "foundation/output_writer.h"
#include "foundation/record_scan.h"
#include "foundation/stop.h"
#include "foundation/system_errors.h"

namespace vorn {

namespace {

constexpr std::uint8_t cr = line_rule::cr;
constexpr std::uint8_t lf = line_rule::lf;
constexpr std::uint8_t eof_mark = line_rule::eof_mark;
constexpr std::size_t tail_searched = 128;  // where an end-of-file mark is looked for

// A write that failed: a write given up for a stop request ends the program as the stop does.
[[noreturn]] void write_failed(int error, int location) {
    if (error == ECANCELED) check_stop();
    throw RunFailure(code_for_errno(error), location);
}

// The system's own files (under /proc, /sys and the like) show 0 bytes whatever they hold.
bool system_files(const struct statfs& fs) {
    switch (static_cast<unsigned long>(fs.f_type)) {
        case PROC_SUPER_MAGIC:
        case SYSFS_MAGIC:
        case DEBUGFS_MAGIC:
        case TRACEFS_MAGIC:
        case SECURITYFS_MAGIC:
        case CGROUP_SUPER_MAGIC:
        case CGROUP2_SUPER_MAGIC:
            return true;
        default:
            return false;
    }
}

// A regular file that holds what it says.
bool plain_file(const struct stat& st, int fd) {
    struct statfs fs {};
    return S_ISREG(st.st_mode) && !(::fstatfs(fd, &fs) == 0 && system_files(fs));
}

// The same for a name, without opening it: the entry itself (a link is not followed), or with
// `follow` what the name reaches.
bool plain_name(const std::string& path, bool follow) {
    struct stat st {};
    if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return false;
    struct statfs fs {};
    return S_ISREG(st.st_mode) && !(::statfs(path.c_str(), &fs) == 0 && system_files(fs));
}

bool is_pipe(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Whether anything stands under the path, a link that points nowhere included.
bool entry_exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

RecordBufferSizes g_record_buffer_sizes;

// ---- RecordFile ----

RecordFile::~RecordFile() {
    writer_.reset();  // before the descriptor it writes to is closed
    if (fd_ >= 0) ::close(fd_);
}

// Reads into the buffer from `at` on: the bytes read, 0 at the end; RunFailure for a failed
// read.
std::size_t RecordFile::read_buffer(std::size_t at) {
    ssize_t n;
    do {
        n = ::read(fd_, buffer_.get() + at, capacity_ - at);
        // A read that waits (a pipe) is cut short by a request to end the program.
        if (n < 0 && errno == EINTR) check_stop();
    } while (n < 0 && errno == EINTR);
    if (n < 0) throw RunFailure(code_for_errno(errno), location_);
    return static_cast<std::size_t>(n);
}

// Where the last record of the first `size` bytes ends, after its carriage return (or at a
// byte 26, which ends the file); 0 when no record ends there. Found from the marks, backwards.
std::size_t RecordFile::last_record_end(std::size_t size) const {
    for (std::size_t word = (size + 63) / 64; word-- > 0;) {
        for (std::uint64_t bits = marks_[word]; bits != 0;) {
            const int bit = 63 - __builtin_clzll(bits);
            const std::size_t at = word * 64 + static_cast<std::size_t>(bit);
            if (buffer_[at] != 0) return at + 1;
            bits &= ~(std::uint64_t{1} << bit);
        }
    }
    return 0;
}

// Whether the file is now shorter than what was read of it: another program cut it.
bool RecordFile::cut_short() const {
    struct stat st {};
    const off_t read_to = ::lseek(fd_, 0, SEEK_CUR);
    return regular_ && read_to >= 0 && ::fstat(fd_, &st) == 0 && st.st_size < read_to;
}

// Reads on until an unread byte is there or the file has ended. The buffer shows the records
// up to the last one that ends in it; the bytes after that wait, at its end, until the next
// fill puts them first. So what the end of the file finds is the whole of a last line, never a
// piece of a record that was longer when it was read: when another program cuts the file
// during the pass, those bytes are dropped and the records taken are whole ones, wherever the
// cut fell against the buffers.
bool RecordFile::fill() {
    while (!eof_mark_) {
        // A request to end is acted on between buffers too: one record can span gigabytes
        // of bytes 0, which are dropped.
        check_stop();
        const std::size_t held = waiting_;
        if (wanted_capacity_ > capacity_ && file_offset_ >= capacity_) [[unlikely]] {
            // A file that fills the buffer gets the larger one, the bytes that wait first in it.
            std::unique_ptr<std::uint64_t[]> marks(new std::uint64_t[wanted_capacity_ / 64 + 1]());
            std::unique_ptr<std::uint8_t[]> bytes(
                new std::uint8_t[wanted_capacity_ + scan_slack]());
            std::memcpy(bytes.get(), buffer_.get() + end_, held);
            marks_ = std::move(marks);
            buffer_ = std::move(bytes);
            capacity_ = wanted_capacity_;
        } else if (held > 0) {
            std::memmove(buffer_.get(), buffer_.get() + end_, held);
        }
        begin_ = end_ = waiting_ = 0;
        const std::size_t n = read_buffer(held);
        if (n == 0) {
            eof_mark_ = true;
            if (held == 0 || cut_short()) return false;
        }
        file_offset_ += static_cast<std::uint64_t>(n);
        const std::size_t size = held + n;
        plain_ = !(pairs_wanted_ ? mark_line_ends(buffer_.get(), size, marks_.get(), paired_)
                                 : mark_specials(buffer_.get(), size, marks_.get()));
        end_ = size;
        if (n > 0) {
            const std::size_t records_end = last_record_end(size);
            if (records_end == 0 && size < capacity_) {
                waiting_ = size;  // no record ends yet: read on behind these bytes
                end_ = 0;
                continue;
            }
            if (records_end != 0 && records_end < size) {
                waiting_ = size - records_end;
                end_ = records_end;
                // The marks of the bytes that wait are made again when they come first.
                if (end_ % 64 != 0) marks_[end_ / 64] &= (std::uint64_t{1} << (end_ % 64)) - 1;
            }
        }
        // The line feed of a carriage return that ended the last buffer goes with it.
        if (skip_lf_ && buffer_[0] == lf) begin_ = 1;
        skip_lf_ = false;
        if (begin_ < end_) return true;
    }
    return false;
}

void RecordFile::read_for_measuring(std::size_t capacity) {
    if (mode_ != Mode::Read) return;
    pairs_wanted_ = true;
    wanted_capacity_ = capacity;
}

bool RecordFile::block_ready() const {
    if (mode_ != Mode::Read || !plain_ || begin_ >= end_) return false;
    // A carriage return right after a line feed may not end a record: the last record would
    // then go on in the bytes that wait.
    return buffer_[end_ - 1] == cr && !(end_ - 1 > begin_ && buffer_[end_ - 2] == lf);
}

std::size_t RecordFile::mean_record_length() const {
    if (mode_ != Mode::Read || begin_ >= end_) return 0;
    std::size_t ends = 0;
    for (std::size_t word = begin_ / 64; word <= (end_ - 1) / 64; ++word)
        ends += static_cast<std::size_t>(__builtin_popcountll(marks_[word]));
    return (end_ - begin_) / (ends == 0 ? 1 : ends);
}

bool RecordFile::take_block(RecordBlock& block, int location) {
    if (!block_ready() || (block.bytes && block.capacity <= waiting_)) return false;
    location_ = location;
    std::swap(buffer_, block.bytes);
    std::swap(marks_, block.marks);
    std::swap(capacity_, block.capacity);
    if (!buffer_) {
        buffer_.reset(new std::uint8_t[block.capacity + scan_slack]());
        marks_.reset(new std::uint64_t[block.capacity / 64 + 1]());
        capacity_ = block.capacity;
    }
    block.begin = begin_;
    block.end = end_;
    // The bytes that wait for their record's end go first in the next buffer, as a fill puts
    // them; the line feed of the block's last carriage return may be the first of them.
    if (waiting_ > 0) std::memcpy(buffer_.get(), block.bytes.get() + end_, waiting_);
    begin_ = end_ = 0;
    skip_lf_ = true;
    plain_ = paired_ = false;
    return true;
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
            write_failed(failed, location);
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

void RecordFile::write_padded_slow(std::string_view text, std::size_t width, char pad,
                                   int location) {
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
        writer_ = OutputWriter::start(fd_, capacity_, file_offset_);
        if (!writer_) {
            // No thread to be had: the buffer is written here instead.
            flush(location);
            return;
        }
    }
    if (const int failed = writer_->write(buffer_, end_)) {
        end_ = 0;  // what cannot be written is given up, so a failure is reported once
        write_failed(failed, location);
    }
    file_offset_ += end_;
    end_ = 0;
}

void RecordFile::flush(int location) {
    if (mode_ != Mode::Append) return;
    if (writer_) {
        hand_off(location);
        if (const int failed = writer_->wait_idle()) write_failed(failed, location);
        return;
    }
    if (end_ == 0) return;
    const std::size_t pending = end_;
    end_ = 0;  // what cannot be written is given up, so a failure is reported once
    file_offset_ += pending;
    if (const int failed = write_bytes(fd_, buffer_.get(), pending)) write_failed(failed, location);
}

void RecordFile::write_block(BlockOutput& block, int location) {
    if (mode_ != Mode::Append) throw RunFailure(code::bad_file_mode, location);
    if (block.size == 0) return;
    // What was appended before goes first: written here when no writer runs yet, so that the
    // writer needs no buffer of its own for it.
    if (!writer_) {
        flush(location);
        writer_ = OutputWriter::start(fd_, capacity_, file_offset_);
    } else {
        hand_off(location);
    }
    const std::size_t size = std::exchange(block.size, 0);
    if (!writer_) {
        flush(location);
        file_offset_ += size;
        if (const int failed = write_bytes(fd_, block.data.get(), size))
            write_failed(failed, location);
        return;
    }
    if (const int failed = writer_->write_owned(block.data, size, block.capacity))
        write_failed(failed, location);
    file_offset_ += size;
}

std::uint64_t RecordFile::length() {
    struct stat st {};
    std::uint64_t size = 0;
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode))
        size = static_cast<std::uint64_t>(st.st_size);
    if (mode_ == Mode::Append) size = std::max(size, file_offset_ + end_);
    return size;
}

bool RecordFile::release(int location) {
    int failure = 0;
    bool stopped = false;
    try {
        flush(location);
    } catch (const RunFailure& f) {
        failure = f.code;
    } catch (const ProgramEnd&) {
        // A stop cut short a write that waited: the file is closed all the same, and the
        // caller ends the program once every file is closed.
        stopped = true;
    }
    writer_.reset();
    if (fd_ >= 0 && ::close(fd_) != 0 && failure == 0 && mode_ == Mode::Append) {
        failure = errno == EINTR ? 0 : code_for_errno(errno);
    }
    fd_ = -1;
    if (failure != 0 && !stopped) throw RunFailure(failure, location);
    return stopped;
}

// ---- RecordFiles ----

RecordFiles::RecordFiles() = default;

RecordFiles::~RecordFiles() {
    try {
        close_all(where::unknown);
    } catch (const RunFailure&) {
        // The program is ending; nothing more can be done for a file that cannot be written.
    } catch (const ProgramEnd&) {
        // Ending already: a stop cut a last write short.
    }
}

void RecordFiles::prefer_typed(std::string_view name, std::string_view typed) {
    if (!name.empty() && typed != name) typed_.emplace_back(name, typed);
}

std::string RecordFiles::path_of(std::string_view name, int location) const {
    if (rule_ == NameRule::Program) {
        for (const auto& [held, typed] : typed_) {
            if (held != name) continue;
            if (auto path = existing_path_as_written(typed)) return *path;
        }
        return checked_path(name, location);
    }
    if (name.empty()) throw RunFailure(code::bad_file_name, location);
    return std::string(name);
}

RecordFile& RecordFiles::open_read(std::string_view name, int location) {
    if (before_open_) before_open_();
    const std::string path = path_of(name, location);
    int fd;
    do {
        // The open itself never waits (a pipe would wait for its writer); the wait for a
        // writer comes below, where a stop and the user's giving up are heard.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0 && errno == EINTR) check_stop();
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw RunFailure(failure_code(errno, path), location);
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
        try {
            wait_for_writer(fd, name, location);
        } catch (...) {
            ::close(fd);
            throw;
        }
    }
    // From here on a read waits for its bytes as reads do; a stop cuts it short.
    if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return adopt_read(fd, name, location);
}

bool RecordFiles::tell_wait(bool told, std::string_view name, WaitFor what, int location) {
    if (!wait_hook_) return told;
    if (!wait_hook_(name, told ? WaitPhase::Waiting : WaitPhase::Begin, what)) {
        wait_hook_(name, WaitPhase::End, what);
        throw RunFailure(code::device_unavailable, location);
    }
    return true;
}

int RecordFiles::wait_for_reader(const std::string& path, std::string_view name, int location) {
    bool told = false;
    for (;;) {
        check_stop();
        told = tell_wait(told, name, WaitFor::Reader, location);
        ::poll(nullptr, 0, 100);  // a signal ends it at once, and is looked at above
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd >= 0 || (errno != ENXIO && errno != EINTR)) {
            const int error = errno;
            if (told) wait_hook_(name, WaitPhase::End, WaitFor::Reader);
            if (fd < 0) throw RunFailure(code_for_errno(error), location);
            return fd;
        }
    }
}

void RecordFiles::wait_for_writer(int fd, std::string_view name, int location) {
    struct pollfd p {
        fd, POLLIN, 0
    };
    // Bytes waiting, or a writer that has come and gone: nothing to wait for.
    if (::poll(&p, 1, 0) > 0) return;
    bool told = false;
    for (;;) {
        check_stop();
        told = tell_wait(told, name, WaitFor::Writer, location);
        // A signal ends the poll at once (EINTR) and is looked at above.
        if (::poll(&p, 1, 100) > 0) break;
    }
    if (told) wait_hook_(name, WaitPhase::End, WaitFor::Writer);
}

RecordFile& RecordFiles::open_read_stream(int fd, std::string_view name, int location) {
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) throw RunFailure(code_for_errno(errno), location);
    return adopt_read(own, name, location);
}

RecordFile& RecordFiles::adopt_read(int fd, std::string_view name, int location) {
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
    file->regular_ = plain_file(st, fd);
    file->capacity_ = g_record_buffer_sizes.read;
    file->buffer_.reset(new std::uint8_t[file->capacity_ + scan_slack]());
    file->marks_.reset(new std::uint64_t[file->capacity_ / 64 + 1]());
    file->location_ = location;
    open_.push_back(std::move(file));
    return *open_.back();
}

RecordFile& RecordFiles::open_append(std::string_view name, int location) {
    return open_writing(name, false, location);
}

RecordFile& RecordFiles::open_new(std::string_view name, int location) {
    return open_writing(name, true, location);
}

RecordFile& RecordFiles::open_append_stream(int fd, std::string_view name, int location) {
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) throw RunFailure(code_for_errno(errno), location);
    // A stream is written where it stands: the shell chose between replacing and appending.
    return adopt_append(own, name, std::string(), location);
}

RecordFile& RecordFiles::open_writing(std::string_view name, bool only_new, int location) {
    if (before_open_) before_open_();
    const std::string path = path_of(name, location);
    int fd = -1;
    bool made = false;
    while (fd < 0) {
        // A missing file is made exclusively, so that nothing planted under the name since it
        // was looked at (a link above all) is followed.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) {
            made = true;
            break;
        }
        if (errno == EINTR) {
            check_stop();
            continue;
        }
        if (errno != EEXIST) {
            const int error = errno;
            throw RunFailure(error == ENOENT ? code::path_not_found : code_for_errno(error),
                             location);
        }
        if (only_new) throw RunFailure(code::file_already_exists, location);
        // The open itself never waits: a pipe with no reader yet is waited for where a stop
        // and the user's giving up are heard.
        fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd >= 0) break;
        if (errno == EINTR) {
            check_stop();
            continue;
        }
        if (errno == ENXIO && is_pipe(path)) {
            fd = wait_for_reader(path, name, location);
            break;
        }
        if (errno != ENOENT) throw RunFailure(code_for_errno(errno), location);
        // A link that points nowhere is not followed to make its target; a name that went
        // away meanwhile is made afresh.
        if (entry_exists(path)) throw RunFailure(code::path_file_access_error, location);
    }
    RecordFile& file = adopt_append(fd, name, path, location);
    if (made) created_.push_back({path, file.dev_, file.ino_});
    // A pipe or a device may keep a write waiting: it waits where a stop is heard. A file
    // is written as files are.
    if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0)
        ::fcntl(fd, F_SETFL, file.regular_ ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
    return file;
}

// `path` is empty for a stream, which keeps its own position.
RecordFile& RecordFiles::adopt_append(int fd, std::string_view name, const std::string& path,
                                      int location) {
    std::unique_ptr<RecordFile> file(new RecordFile());
    file->fd_ = fd;  // closed by the destructor on every failure below
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw RunFailure(code::device_io_error, location);
    // A terminal or a pipe may well be the input's too; only a file can be written into itself.
    const bool stream = path.empty();
    for (const auto& open : open_) {
        if (open->dev_ == st.st_dev && open->ino_ == st.st_ino &&
            (!stream || S_ISREG(st.st_mode))) {
            throw RunFailure(code::file_already_open, location);
        }
    }
    std::uint64_t position = 0;
    if (S_ISREG(st.st_mode) && !stream) {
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
    file->regular_ = plain_file(st, fd);
    file->file_offset_ = position;
    file->capacity_ = g_record_buffer_sizes.write;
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
        if (closing->release(location)) check_stop();
        return;
    }
    throw RunFailure(code::bad_file_number, location);
}

void RecordFiles::close_all(int location) {
    std::optional<RunFailure> first;
    bool stopped = false;  // a write that waited was cut short by a stop
    while (!open_.empty()) {
        std::unique_ptr<RecordFile> closing = std::move(open_.front());
        open_.pop_front();
        try {
            stopped = closing->release(location) || stopped;
        } catch (const RunFailure& failure) {
            if (!first) first = failure;
        }
    }
    if (stopped) check_stop();
    if (first) throw *first;
}

void RecordFiles::delete_file(std::string_view name, int location) {
    const std::string path = path_of(name, location);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) throw RunFailure(failure_code(errno, path), location);
    // Only a regular file goes: never a link, a pipe, a device, a folder or a system file.
    if (!S_ISREG(st.st_mode) || !plain_name(path, false))
        throw RunFailure(code::path_file_access_error, location);
    for (const auto& open : open_) {
        if (open->dev_ == st.st_dev && open->ino_ == st.st_ino) {
            throw RunFailure(code::file_already_open, location);
        }
    }
    if ((st.st_mode & 0222) == 0) throw RunFailure(code::path_file_access_error, location);
    if (::unlink(path.c_str()) != 0) throw RunFailure(failure_code(errno, path), location);
}

std::optional<std::string> RecordFiles::quiet_path(std::string_view name) const {
    try {
        return path_of(name, where::unknown);
    } catch (const RunFailure&) {
        return std::nullopt;
    }
}

bool RecordFiles::delete_created(std::string_view name, int location) {
    const std::optional<std::string> path = quiet_path(name);
    struct stat st {};
    if (!path || ::lstat(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const auto mine = std::find_if(created_.begin(), created_.end(), [&](const Created& c) {
        return c.dev == st.st_dev && c.ino == st.st_ino;
    });
    if (mine == created_.end()) return false;
    for (const auto& open : open_) {
        if (open->dev_ == st.st_dev && open->ino_ == st.st_ino) {
            throw RunFailure(code::file_already_open, location);
        }
    }
    if (::unlink(path->c_str()) != 0) throw RunFailure(failure_code(errno, *path), location);
    created_.erase(mine);
    return true;
}

void RecordFiles::delete_empty_created() {
    for (const Created& mine : created_) {
        struct stat st {};
        if (::lstat(mine.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != mine.dev ||
            st.st_ino != mine.ino || st.st_size != 0)
            continue;
        const bool open = std::any_of(open_.begin(), open_.end(), [&](const auto& file) {
            return file->dev_ == st.st_dev && file->ino_ == st.st_ino;
        });
        if (!open) ::unlink(mine.path.c_str());
    }
    created_.clear();
}

bool RecordFiles::exists(std::string_view name) {
    const std::optional<std::string> path = quiet_path(name);
    return path && entry_exists(*path);
}

void RecordFiles::probe(std::string_view name, int location) {
    const std::string path = path_of(name, location);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) throw RunFailure(failure_code(errno, path), location);
}

bool RecordFiles::is_plain_file(std::string_view name) {
    const std::optional<std::string> path = quiet_path(name);
    return path && plain_name(*path, false);
}

bool RecordFiles::is_special_file(std::string_view name) {
    const std::optional<std::string> path = quiet_path(name);
    struct stat st {};
    if (!path || ::stat(path->c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return !plain_name(*path, true);
}

}  // namespace vorn
