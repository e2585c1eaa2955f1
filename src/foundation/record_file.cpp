#include "foundation/record_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "foundation/cp437.h"
#include "foundation/failure.h"
#include "foundation/stop.h"

namespace vorn {

namespace {

constexpr std::uint8_t cr = 13;
constexpr std::uint8_t lf = 10;
constexpr std::uint8_t eof_mark = 26;
constexpr std::size_t tail_searched = 128;  // where an end-of-file mark is looked for

std::size_t g_buffer_size = std::size_t{1} << 20;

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

void write_all(int fd, const std::uint8_t* data, std::size_t size, std::uint64_t& offset,
               int location) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw RunFailure(code_for_errno(errno), location);
        }
        if (n == 0) throw RunFailure(code::disk_full, location);
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
}

}  // namespace

void set_record_buffer_size(std::size_t bytes) {
    g_buffer_size = std::max<std::size_t>(bytes, 2);
}

// ---- RecordFile ----

RecordFile::~RecordFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool RecordFile::fill() {
    if (eof_mark_) return false;
    begin_ = end_ = 0;
    ssize_t n;
    do {
        n = ::read(fd_, buffer_.get(), capacity_);
    } while (n < 0 && errno == EINTR);
    if (n < 0) throw RunFailure(code_for_errno(errno), location_);
    if (n == 0) {
        eof_mark_ = true;
        return false;
    }
    file_offset_ += static_cast<std::uint64_t>(n);
    std::uint8_t* const base = buffer_.get();
    end_ = static_cast<std::size_t>(n);
    // Nothing after an end-of-file mark is ever read: the buffer simply ends there.
    if (const void* mark = std::memchr(base, eof_mark, end_)) {
        end_ = static_cast<std::size_t>(static_cast<const std::uint8_t*>(mark) - base);
        eof_mark_ = true;
    }
    const void* nul = std::memchr(base, 0, end_);
    next_nul_ = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - base) : end_;
    return end_ > 0;
}

void RecordFile::append_segment(std::string& record, std::size_t from, std::size_t to,
                                int location) {
    const std::uint8_t* const base = buffer_.get();
    auto take = [&](std::size_t a, std::size_t b) {
        if (record.size() + (b - a) > max_record_length) {
            throw RunFailure(code::illegal_function_call, location);
        }
        record.append(reinterpret_cast<const char*>(base + a), b - a);
    };
    if (next_nul_ < from) {
        const void* nul = std::memchr(base + from, 0, end_ - from);
        next_nul_ =
            nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - base) : end_;
    }
    // Bytes 0 are dropped.
    while (next_nul_ < to) {
        take(from, next_nul_);
        from = next_nul_ + 1;
        const void* nul = std::memchr(base + from, 0, end_ - from);
        next_nul_ =
            nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - base) : end_;
    }
    take(from, to);
}

void RecordFile::read_record(std::string& record, int location) {
    check_stop();
    location_ = location;
    if (mode_ != Mode::Read) throw RunFailure(code::bad_file_mode, location);
    if (at_end()) throw RunFailure(code::input_past_end, location);
    record.clear();
    for (;;) {
        if (begin_ == end_ && !fill()) return;  // the end of the file ends the record
        const std::uint8_t* const base = buffer_.get();
        const void* found = std::memchr(base + begin_, cr, end_ - begin_);
        if (found == nullptr) {
            append_segment(record, begin_, end_, location);
            begin_ = end_;
            continue;
        }
        const auto at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - base);
        append_segment(record, begin_, at, location);
        begin_ = at + 1;
        if (!record.empty() && record.back() == static_cast<char>(lf)) {
            // A carriage return right after a line feed of this record belongs to it.
            if (record.size() >= max_record_length) {
                throw RunFailure(code::illegal_function_call, location);
            }
            record.push_back(static_cast<char>(cr));
            continue;
        }
        // The record ends here; a line feed right after the carriage return goes with it.
        if (begin_ == end_) fill();
        if (begin_ < end_ && base[begin_] == lf) ++begin_;
        return;
    }
}

bool RecordFile::at_end() {
    if (mode_ != Mode::Read) return true;
    if (begin_ < end_) return false;
    return !fill();
}

std::optional<std::uint8_t> RecordFile::peek_byte() {
    if (at_end()) return std::nullopt;
    return buffer_[begin_];
}

std::optional<std::uint8_t> RecordFile::next_byte() {
    if (at_end()) return std::nullopt;
    return buffer_[begin_++];
}

void RecordFile::write_line(std::string_view text, int location) {
    if (mode_ != Mode::Append) throw RunFailure(code::bad_file_mode, location);
    const std::size_t needed = text.size() + 2;
    if (end_ + needed > capacity_) {
        flush(location);
        if (needed > capacity_) {
            // Longer than the whole buffer: straight to the file.
            write_all(fd_, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                      file_offset_, location);
            text = {};
        }
    }
    std::uint8_t* const out = buffer_.get() + end_;
    if (!text.empty()) std::memcpy(out, text.data(), text.size());
    out[text.size()] = cr;
    out[text.size() + 1] = lf;
    end_ += text.size() + 2;
}

void RecordFile::flush(int location) {
    if (mode_ != Mode::Append || end_ == 0) return;
    const std::size_t pending = end_;
    end_ = 0;  // what cannot be written now is given up, so a failure is reported once
    write_all(fd_, buffer_.get(), pending, file_offset_, location);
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
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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
    file->capacity_ = g_buffer_size;
    file->buffer_.reset(new std::uint8_t[file->capacity_]);
    file->location_ = location;
    open_.push_back(std::move(file));
    return *open_.back();
}

RecordFile& RecordFiles::open_append(std::string_view name, int location) {
    const std::string path = checked_path(name, location);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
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
    file->capacity_ = g_buffer_size;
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
