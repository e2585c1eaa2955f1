#include "foundation/stream_device.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>

#include "foundation/clock.h"
#include "foundation/cp437.h"
#include "foundation/stop.h"
#include "foundation/terminal_charset.h"

namespace vorn {

namespace {

// The glyphs of a terminal on `fd` whose character set is not UTF-8; nothing otherwise (a
// file or a pipe gets UTF-8, as every other output of the program).
std::unique_ptr<std::array<std::string, 256>> glyphs_of_terminal(int fd) {
    if (fd < 0 || ::isatty(fd) != 1) return nullptr;
    TerminalCharset charset = terminal_charset();
    if (charset.utf8) return nullptr;
    return std::make_unique<std::array<std::string, 256>>(std::move(charset.glyph));
}

}  // namespace

StreamDevice::StreamDevice(int in_fd, std::FILE* out)
    : in_fd_(in_fd), out_(out), glyphs_(glyphs_of_terminal(::fileno(out))) {}

StreamDevice::~StreamDevice() {
    if (!gone_) std::fflush(out_);
}

// A standard output that nobody reads any more (a pipe whose reader has gone) ends the run
// quietly, as SIGPIPE would have: the files are closed with what was written to them, and the
// program dies of that signal. Nothing more is written to it.
void StreamDevice::check_written() {
    if (gone_ || !std::ferror(out_)) return;
    const int error = errno;
    std::clearerr(out_);
    if (error != EPIPE) return;
    gone_ = true;
    throw ProgramEnd{signal_exit_base + SIGPIPE, SIGPIPE};
}

void StreamDevice::present(const Screen&) {
    if (gone_) return;
    std::fflush(out_);
    check_written();
}

void StreamDevice::text_written(std::string_view text, bool starts_row_if_long) {
    if (gone_) return;
    std::string shown;
    shown.reserve(text.size() + 4);
    const auto left = static_cast<std::size_t>(Screen::cols + 1 - col_);
    if (starts_row_if_long && col_ != 1 && col_ <= Screen::cols && text.size() > left) {
        shown += '\n';
        col_ = 1;
    }
    for (const char c : text) {
        // A full row goes on at the next, when there is something to put there.
        if (col_ > Screen::cols) {
            shown += '\n';
            col_ = 1;
        }
        // Control bytes of the code page show as their glyphs, never as terminal controls.
        if (glyphs_) {
            shown += (*glyphs_)[static_cast<std::uint8_t>(c)];
        } else {
            append_utf8(shown, cp437_to_unicode(static_cast<std::uint8_t>(c)));
        }
        ++col_;
    }
    std::fwrite(shown.data(), 1, shown.size(), out_);
    if (!text.empty()) echoed_line_end_ = false;
    check_written();
}

void StreamDevice::line_ended() {
    if (gone_) return;
    col_ = 1;
    // A terminal has already echoed the line end of an answer typed on it.
    if (echoed_line_end_) {
        echoed_line_end_ = false;
        return;
    }
    std::fputc('\n', out_);
    check_written();
}

int StreamDevice::read_byte() {
    unsigned char byte = 0;
    for (;;) {
        const ssize_t n = ::read(in_fd_, &byte, 1);
        if (n == 1) return byte;
        if (n == 0) return -1;
        if (errno != EINTR) return -1;  // an input that cannot be read ends like an empty one
        check_stop();
    }
}

std::string StreamDevice::read_line() {
    std::fflush(out_);
    // Byte by byte, so that nothing after this line is taken from the input.
    std::string line;
    int byte = read_byte();
    for (; byte >= 0 && byte != '\n'; byte = read_byte()) line.push_back(static_cast<char>(byte));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The end of the input (Ctrl-D on a terminal) is not echoed as a line end.
    echoed_line_end_ = byte == '\n' && ::isatty(in_fd_) == 1;
    // The echo left the terminal's cursor at the start of a row.
    if (echoed_line_end_) col_ = 1;
    return utf8_to_cp437(line);
}

bool StreamDevice::asks_for_enter() const {
    return ::isatty(in_fd_) == 1;
}

void StreamDevice::note_failure(std::string_view line) {
    if (::isatty(::fileno(out_)) == 1) return;
    std::fflush(out_);
    std::string shown = "vornsdf: ";
    if (const auto glyphs = glyphs_of_terminal(STDERR_FILENO)) {
        for (const char c : line) shown += (*glyphs)[static_cast<std::uint8_t>(c)];
    } else {
        shown += cp437_to_utf8(line);
    }
    shown += "\n";
    std::fwrite(shown.data(), 1, shown.size(), stderr);
    std::fflush(stderr);
}

KeyCode StreamDevice::poll_key() {
    // A key is a byte of standard input; the end of the input counts as ENTER, so that no
    // wait of a batch run can hang.
    pollfd p{in_fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return KeyCode::none();
    const int byte = read_byte();
    if (byte < 0 || byte == '\n') return KeyCode::character(key::enter);
    return KeyCode::character(static_cast<std::uint8_t>(byte));
}

void StreamDevice::wait_for_key(double seconds) {
    std::fflush(out_);
    pollfd p{in_fd_, POLLIN, 0};
    const int timeout = seconds < 0 ? -1 : static_cast<int>(seconds * 1000.0 + 0.5);
    ::poll(&p, 1, timeout);
}

double StreamDevice::seconds_since_midnight() {
    return local_seconds_since_midnight();
}

// A batch run makes no sound.
void StreamDevice::tone(int, int) {}
void StreamDevice::beep() {}

}  // namespace vorn
