#pragma once
// How many files a test has left open: the process's descriptors counted against those it
// had when the count began, so a test sees what the system holds, not the program's list.

#include <cstddef>
#include <filesystem>
#include <iterator>

namespace vorn {

class OpenFiles {
  public:
    // Open now, beyond those open when this was made.
    std::size_t count() const { return descriptors() - before_; }

  private:
    static std::size_t descriptors() {
        // The listing's own descriptor is open while it runs, then, and now.
        const std::filesystem::directory_iterator listing("/proc/self/fd");
        return static_cast<std::size_t>(std::distance(listing, {}));
    }
    std::size_t before_ = descriptors();
};

}  // namespace vorn
