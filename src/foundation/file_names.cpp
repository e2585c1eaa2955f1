/*
 * Turns file names as the program holds them, in code-page bytes with either slash, into paths the
 * file system can open. A name is checked first, then converted to UTF-8 with forward slashes, and
 * then matched part by part against the directories on disk without regard to the case of ASCII
 * letters. The steps keep no state, so each call sees the directories as they are at that moment.
 */
#include "foundation/file_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "foundation/cp437.h"
#include "foundation/failure.h"

namespace vorn {

namespace {

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

// Folds ASCII letters only, whatever the locale; the bytes of an accented letter pass unchanged
// and so must match exactly.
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

// lstat does not follow a symbolic link, so a dangling link counts as existing. Any error, not
// just a missing entry, counts as absent.
bool path_exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The entry of `dir` whose name equals `part` but for the case of its letters; the first in
// byte order when several do, so the choice never depends on the directory's order.
std::optional<std::string> match_in_directory(const std::string& dir, std::string_view part) {
    // An empty `dir` is the start of a relative path, hence the current directory.
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return std::nullopt;
    std::optional<std::string> best;
    while (const dirent* entry = ::readdir(d)) {
        const std::string_view entry_name(entry->d_name);
        // With README and Readme both present, "readme" gives README, as 'E' sorts before 'e'. The
        // name is copied because readdir may reuse its entry at the next call.
        if (same_folded(entry_name, part) && (!best || entry_name < *best)) {
            best = std::string(entry_name);
        }
    }
    ::closedir(d);
    return best;
}

}  // namespace

bool has_drive(std::string_view name) {
    return name.size() >= 2 && name[1] == ':' &&
           ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

// Bad characters are looked for before the drive: "C:A+B" raises 64, while "C:DATA" raises 76.
std::string checked_path(std::string_view name, int location) {
    if (name.empty() || is_bad_name(name, true)) throw RunFailure(code::bad_file_name, location);
    // There are no drives here: a drive letter names a path that cannot be reached.
    if (has_drive(name)) throw RunFailure(code::path_not_found, location);
    return resolve_name(name);
}

// Unlike resolve_name, tries no other letter case, and answers a bad name with nullopt instead of
// a failure.
std::optional<std::string> existing_path_as_written(std::string_view name) {
    if (name.empty() || is_bad_name(name, true) || has_drive(name)) return std::nullopt;
    std::string path = name_to_utf8(name);
    std::replace(path.begin(), path.end(), '\\', '/');
    if (!path_exists(path)) return std::nullopt;
    return path;
}

std::string resolve_name(std::string_view name) {
    bool plain = true;
    for (const char c : name) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte > 127) plain = false;
    }
    std::string path = plain ? std::string(name) : name_to_utf8(name);
    // Directory parts may be written with either slash.
    std::replace(path.begin(), path.end(), '\\', '/');
    // An exact match wins over any spelling in another case. Returning on empty also keeps path[0]
    // and path.back() below valid.
    if (path.empty() || path_exists(path)) return path;

    std::string result;
    std::size_t pos = 0;
    if (path[0] == '/') {
        result = "/";
        pos = 1;
    }
    // After the first part without a match the rest is kept as written, with no more directory
    // look-ups, so a file yet to be created keeps the case it was given.
    bool reachable = true;  // whether the directory built so far exists
    while (pos <= path.size()) {
        std::size_t slash = path.find('/', pos);
        if (slash == std::string::npos) slash = path.size();
        const std::string part = path.substr(pos, slash - pos);
        if (!part.empty()) {
            const bool needs_slash = !result.empty() && result.back() != '/';
            std::string candidate = result + (needs_slash ? "/" : "") + part;
            // For "data/sales.txt" where Data/SALES.TXT exists, the first round turns "data" into
            // "Data" and the second searches Data, giving "Data/SALES.TXT".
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
    // Empty parts are dropped in the loop, so a closing slash has to be put back here.
    if (path.back() == '/' && (result.empty() || result.back() != '/')) result += '/';
    return result;
}

// An empty name passes, so callers that need one test for it themselves. Wildcards are refused
// only when `for_opening` is set.
bool is_bad_name(std::string_view name, bool for_opening) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Unsigned, since a byte above 127 in a signed char would be negative and be taken for a
        // control byte.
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
    // "A.B/C.D" passes and "A.B.C" does not. Starting after the drive lets "C:.." be seen as "..".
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
    // The dot is certain to be found, as one was just added if needed: "SALES.DAT" gives the
    // prefix "SALES.", and "SALES" becomes "SALES." with the same prefix.
    derived.prefix = derived.name.substr(0, derived.name.find('.') + 1);
    return derived;
}

}  // namespace vorn
