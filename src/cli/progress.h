#pragma once
// The progress of a pass on standard error, as tools of the shell show it: a bar with the
// percentage, the throughput and the time left, drawn only on a terminal and over itself.

#include <chrono>
#include <cstdint>

namespace vorn::cli {

class ProgressBar {
  public:
    // `total` is the input's size in bytes, 0 when it is not known (a pipe).
    ProgressBar(bool shown, std::uint64_t total);
    ~ProgressBar();  // clears the bar
    // For every few hundred records: the bar is redrawn a few times a second at most.
    void update(std::uint64_t bytes_done) {
        if (shown_) redraw(bytes_done);
    }
    // Takes the bar away, before the summary is written.
    void finish();

  private:
    void redraw(std::uint64_t bytes_done);
    void clear();

    bool shown_;
    bool drawn_ = false;
    std::uint64_t total_;
    std::chrono::steady_clock::time_point start_, last_draw_;
};

// Whether the bar and the summary go to standard error: a terminal there and no --quiet.
bool progress_wanted(bool quiet);

}  // namespace vorn::cli
