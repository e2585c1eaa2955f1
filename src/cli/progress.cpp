/*
 * Keeps one status line on standard error current while a pass runs, rewriting it in place after a
 * carriage return. The pass reports the bytes taken so far; the redraw derives the average rate
 * since construction and, when the total is known, the share done and the time left. Whether a
 * line is on screen is remembered, so that finishing and then destroying the bar erases it once.
 */
#include "cli/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "foundation/gcc_quirks.h"

namespace vorn::cli {

namespace {

constexpr int bar_cells = 30;
constexpr auto redraw_every = std::chrono::milliseconds(200);

// Units are decimal and kilobytes are whole: 1536 gives "2 kB", 400 gives "0 kB".
std::string amount(double bytes) {
    char text[32];
    if (bytes >= 1e9) {
        std::snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
    } else if (bytes >= 1e6) {
        std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    } else {
        std::snprintf(text, sizeof text, "%.0f kB", bytes / 1e3);
    }
    return text;
}

// Rounds to the nearest second before splitting, so 59.6 gives 1:00 and 3725 gives 1:02:05.
std::string duration(double seconds) {
    const long s = static_cast<long>(seconds + 0.5);
    char text[32];
    if (s >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    }
    return text;
}

}  // namespace

bool progress_wanted(bool quiet) {
    return !quiet && ::isatty(STDERR_FILENO) == 1;
}

ProgressBar::ProgressBar(bool shown, std::uint64_t total)
    : shown_(shown), total_(total), start_(std::chrono::steady_clock::now()), last_draw_(start_) {}

ProgressBar::~ProgressBar() {
    clear();
}

void ProgressBar::finish() {
    clear();
}

VORN_NO_FALSE_RESTRICT_BEGIN
void ProgressBar::redraw(std::uint64_t bytes_done) {
    const auto now = std::chrono::steady_clock::now();
    // The last draw begins as the start time, so a pass shorter than 200 ms draws nothing.
    if (now - last_draw_ < redraw_every) return;
    last_draw_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(bytes_done) / seconds : 0.0;
    std::string line = "\r";
    if (total_ > 0) {
        // Capped because more bytes than the total would make the count of dots negative, a huge
        // size once cast. A quarter done gives 7 cells, 23 dots and 25%.
        const double part =
            std::min(1.0, static_cast<double>(bytes_done) / static_cast<double>(total_));
        const int cells = static_cast<int>(part * bar_cells);
        line += "[" + std::string(static_cast<std::size_t>(cells), '#') +
                std::string(static_cast<std::size_t>(bar_cells - cells), '.') + "] ";
        char percent[16];
        std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(part * 100));
        line += percent;
        line += "  " + amount(rate) + "/s";
        // Without a rate there is nothing to divide by; the minimum keeps the unsigned difference
        // from wrapping.
        if (rate > 0) {
            line += "  " +
                    duration(static_cast<double>(total_ - std::min(total_, bytes_done)) / rate) +
                    " left";
        }
    } else {
        line += amount(static_cast<double>(bytes_done)) + "  " + amount(rate) + "/s";
    }
    // Erases the tail of a longer line drawn before.
    line += "\033[K";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    drawn_ = true;
}
VORN_NO_FALSE_RESTRICT_END

void ProgressBar::clear() {
    if (!drawn_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace vorn::cli
