#pragma once
// The reader of a LOOKUP file: items separated by commas and line ends, quoted where they hold
// either, in LEFT/RIGHT pairs; a LEFT item that begins with REM (or rem) is a comment.

#include <optional>
#include <string>

#include "foundation/record_file.h"

namespace vorn {

// One item of a LOOKUP file (quotes, commas, line ends); RunFailure 62 when nothing is left,
// 5 for an item longer than a text (32,767 bytes); every failure at `location`.
std::string read_lookup_item(RecordFile& file, int location);

// The pairs of a file one after another.
class LookupReader {
  public:
    explicit LookupReader(RecordFile& file) : file_(file) {}
    // The next pair's LEFT item, comments skipped; nullopt when the file holds no more. Read
    // failures at where::lookup_read_left.
    std::optional<std::string> next_left();
    // The RIGHT item of the pair whose LEFT item was read last; failures (62 when the file
    // ends after a LEFT item) at where::lookup_read_right.
    std::string next_right();

  private:
    RecordFile& file_;
};

}  // namespace vorn
