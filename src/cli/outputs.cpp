/*
 * Opens and closes the files of a run through the RecordFiles the caller lends, turning "-" into a
 * standard stream and a clash of names into a Refusal. When standard output is a terminal, records
 * go into a pipe instead, and a TerminalView thread reads them and prints glyphs. That thread
 * stops when the write end of its pipe is closed, so close_all and the destructor both close the
 * files before the view is dropped.
 */
#include "cli/outputs.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <thread>
#include <utility>

#include "cli/messages.h"
#include "foundation/file_names.h"
#include "foundation/terminal_charset.h"

namespace vorn::cli {

std::string display_name(std::string_view name, bool output) {
    if (is_stream(name)) return output ? "standard output" : "standard input";
    return shown_name(name);
}

std::string beside(std::string_view input, std::string_view file_name) {
    const std::size_t slash = input.rfind('/');
    const std::string directory =
        slash == std::string_view::npos ? std::string() : std::string(input.substr(0, slash + 1));
    return directory + std::string(file_name);
}

std::string derived_beside(std::string_view input, std::string_view suffix) {
    const std::size_t slash = input.rfind('/');
    // For data/a.sdf and MET the slash is at 4, so `own` is a.sdf, its prefix is "a." and the
    // result is data/a.MET. A name without a slash is used whole, and beside adds no directory.
    const std::string_view own = slash == std::string_view::npos ? input : input.substr(slash + 1);
    return beside(input, derive_prefix(own).prefix + std::string(suffix));
}

// Records on their way to a terminal pass through a pipe to a thread that writes each byte
// as its code-page glyph in the terminal's character set, as the editor's screen shows it;
// the line end of a record stays a line end.
struct RunFiles::TerminalView {
    int read_fd = -1, write_fd = -1;
    TerminalCharset charset = terminal_charset();
    std::thread thread;

    TerminalView() {
        int fds[2];
        if (::pipe(fds) != 0) throw RunFailure(code::too_many_files, where::unknown);
        read_fd = fds[0];
        write_fd = fds[1];
        sigset_t all, previous;
        // A new thread inherits the signal mask of its creator. Every signal is blocked while it
        // starts and the old mask is put back after, so signals sent to the process are handled by
        // another thread and not by the view.
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &previous);
        thread = std::thread([this] { show(read_fd, charset); });
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
    ~TerminalView() {
        // The order matters: closing the write end lets the thread's read come to its end, the
        // join waits until the remaining bytes are shown, and only then can the read end go.
        if (write_fd >= 0) ::close(write_fd);
        thread.join();
        ::close(read_fd);
    }
    static void show(int fd, const TerminalCharset& charset) {
        char bytes[65536];
        // A 13 is held back until the next byte tells what it is: 13 10 becomes a line end, 13 65
        // the glyphs of both. The flag lives outside the read loop because a pair can be split
        // between two reads; a 13 still held at the end is written after the loop.
        bool carriage_return = false;
        std::string shown;
        for (;;) {
            const ssize_t n = ::read(fd, bytes, sizeof bytes);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            shown.clear();
            for (ssize_t i = 0; i < n; ++i) {
                const auto byte = static_cast<std::uint8_t>(bytes[i]);
                if (carriage_return) {
                    carriage_return = false;
                    if (byte == 10) {
                        shown += '\n';
                        continue;
                    }
                    shown += charset.glyph[13];
                }
                if (byte == 13) {
                    carriage_return = true;
                } else {
                    shown += charset.glyph[byte];
                }
            }
            if (::write(STDOUT_FILENO, shown.data(), shown.size()) < 0) break;
        }
        if (carriage_return)
            (void)!::write(STDOUT_FILENO, charset.glyph[13].data(), charset.glyph[13].size());
    }
};

RunFiles::RunFiles(RecordFiles& files, bool append) : files_(files), append_(append) {}

RunFiles::~RunFiles() {
    // Without a view there is no thread to wait for. With one, the member view_ is destroyed after
    // this body, and its join needs the pipe's writer closed.
    if (!view_) return;
    // The view ends when its pipe does: every file is closed first (what was written stays).
    try {
        files_.close_all(where::unknown);
    } catch (const RunFailure&) {
        // The run has ended with its own failure already.
    }
}

void RunFiles::close_all(int location) {
    files_.close_all(location);
    // Dropping the view joins its thread, so the records are out before the caller prints its
    // summary.
    view_.reset();
}

RecordFile& RunFiles::open_input(const std::string& name, int location) {
    if (is_stream(name))
        return about_file(display_name(name, false), [&]() -> RecordFile& {
            return files_.open_read_stream(STDIN_FILENO, display_name(name, false), location);
        });
    return about_file(name, [&]() -> RecordFile& { return files_.open_read(name, location); });
}

void RunFiles::check_outputs(const std::vector<std::string>& names) const {
    if (append_) return;
    for (const std::string& name : names) {
        if (!is_stream(name) && files_.exists(name)) {
            throw Refusal{shown_name(name) +
                          ": the file exists; nothing was written (--append adds to it)"};
        }
    }
}

RecordFile& RunFiles::open_output(const std::string& name, int location) {
    if (is_stream(name)) {
        return about_file(display_name(name, true), [&]() -> RecordFile& {
            if (::isatty(STDOUT_FILENO) != 1)
                return files_.open_append_stream(STDOUT_FILENO, display_name(name, true), location);
            if (!view_) view_ = std::make_unique<TerminalView>();
            return files_.open_append_stream(view_->write_fd, display_name(name, true), location);
        });
    }
    return about_file(name, [&]() -> RecordFile& {
        try {
            return append_ ? files_.open_append(name, location) : files_.open_new(name, location);
        } catch (const RunFailure& failure) {
            // check_outputs looked earlier, but a file can appear between that look and the
            // opening, so the same refusal is given here too.
            if (failure.code == code::file_already_exists)
                throw Refusal{shown_name(name) +
                              ": the file exists; nothing was written (--append adds to it)"};
            if (failure.code == code::file_already_open)
                throw Refusal{shown_name(name) + ": the output is one of the inputs"};
            throw;
        }
    });
}

}  // namespace vorn::cli
