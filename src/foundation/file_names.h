#pragma once
// File names as the program takes them: program text (code page 437) matched the way DOS
// matched them, where a name that does not exist as written is found case-insensitively,
// directory parts included; the rule for bad names; the names derived from one.

#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// The path a program name reaches: the name converted to UTF-8, each part that does not exist
// as written matched case-insensitively against the directory's entries. A part with no
// match stays as written (so a new file is created under the name as the program shows it).
// A backslash separates directory parts like a slash. There are no drives here: the file
// operations answer a name with a drive letter with path not found (76).
std::string resolve_name(std::string_view name);
// True when the name breaks the bad-name rule (control characters, " + , ; < = > [ ] |,
// a colon other than after a drive letter, a second dot in one part, and for opening * or ?).
bool is_bad_name(std::string_view name, bool for_opening);
// True when the name starts with a drive letter and a colon.
bool has_drive(std::string_view name);
// The path of a name exactly as written, when the name passes the checks below and a file or
// directory of that path exists; nothing otherwise.
std::optional<std::string> existing_path_as_written(std::string_view name);
// The checks every operation that takes a name makes before the file system sees it
// (RunFailure 64 for a bad name, 76 for a drive); the path the name reaches.
std::string checked_path(std::string_view name, int location);

struct DerivedName {
    std::string prefix;  // up to and including the first dot
    std::string name;    // the name with a dot added when it had none
};
DerivedName derive_prefix(std::string_view name);

}  // namespace vorn
