#include "foundation/terminal_caps.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

namespace vorn {

namespace {

// The "max_colors" number of a compiled terminfo entry: -1 when it names none, nothing when
// the bytes are no entry at all.
std::optional<int> terminfo_colors(const std::string& bytes) {
    auto u16 = [&](std::size_t at) {
        return static_cast<int>(static_cast<unsigned char>(bytes[at]) |
                                (static_cast<unsigned char>(bytes[at + 1]) << 8));
    };
    if (bytes.size() < 12) return std::nullopt;
    const int magic = u16(0);
    const bool wide = magic == 01036;  // the extended-number format: numbers of 32 bits
    if (magic != 0432 && !wide) return std::nullopt;
    const std::size_t names = u16(2), booleans = u16(4), numbers = u16(6);
    if (names > 0x7fff || booleans > 0x7fff || numbers > 0x7fff) return std::nullopt;
    constexpr std::size_t max_colors = 13;
    if (numbers <= max_colors) return -1;
    std::size_t at = 12 + names + booleans;
    if (at % 2 != 0) ++at;
    const std::size_t size = wide ? 4 : 2;
    at += max_colors * size;
    if (at + size > bytes.size()) return std::nullopt;
    if (!wide) {
        const int value = u16(at);
        return value >= 0x8000 ? -1 : value;  // -1 absent, -2 cancelled
    }
    const std::uint32_t value =
        static_cast<std::uint32_t>(u16(at)) | (static_cast<std::uint32_t>(u16(at + 2)) << 16);
    return value >= 0x80000000u ? -1 : static_cast<int>(std::min<std::uint32_t>(value, 1 << 24));
}

// Whether a compiled terminfo entry has the "cursor_address" string; nothing when the bytes
// are no entry at all.
std::optional<bool> terminfo_has_cursor_address(const std::string& bytes) {
    auto u16 = [&](std::size_t at) {
        return static_cast<int>(static_cast<unsigned char>(bytes[at]) |
                                (static_cast<unsigned char>(bytes[at + 1]) << 8));
    };
    if (bytes.size() < 12) return std::nullopt;
    const int magic = u16(0);
    const bool wide = magic == 01036;
    if (magic != 0432 && !wide) return std::nullopt;
    const std::size_t names = u16(2), booleans = u16(4), numbers = u16(6), strings = u16(8);
    if (names > 0x7fff || booleans > 0x7fff || numbers > 0x7fff || strings > 0x7fff)
        return std::nullopt;
    constexpr std::size_t cursor_address = 10;
    if (strings <= cursor_address) return false;
    std::size_t at = 12 + names + booleans;
    if (at % 2 != 0) ++at;
    at += numbers * (wide ? 4 : 2) + cursor_address * 2;
    if (at + 2 > bytes.size()) return std::nullopt;
    return u16(at) < 0x8000;  // 0xffff absent, 0xfffe cancelled
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string bytes;
    bytes.resize(65536);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// The compiled entry of a terminal name from the usual places; empty when none is found.
std::string find_terminfo(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return {};
    std::vector<std::string> dirs;
    if (const char* own = std::getenv("TERMINFO"); own && *own) dirs.emplace_back(own);
    if (const char* home = std::getenv("HOME"); home && *home) {
        dirs.push_back(std::string(home) + "/.terminfo");
    }
    const std::vector<std::string> usual = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo",
                                            "/usr/lib/terminfo", "/usr/local/share/terminfo"};
    if (const char* list = std::getenv("TERMINFO_DIRS"); list && *list) {
        std::string all = list;
        std::size_t start = 0;
        while (start <= all.size()) {
            const std::size_t end = std::min(all.find(':', start), all.size());
            const std::string dir = all.substr(start, end - start);
            if (dir.empty()) {
                dirs.insert(dirs.end(), usual.begin(), usual.end());
            } else {
                dirs.push_back(dir);
            }
            start = end + 1;
        }
    } else {
        dirs.insert(dirs.end(), usual.begin(), usual.end());
    }
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(name[0]));
    for (const std::string& dir : dirs) {
        for (const std::string& sub : {std::string(1, name[0]), std::string(hex)}) {
            std::string bytes = read_file(dir + "/" + sub + "/" + name);
            if (!bytes.empty()) return bytes;
        }
    }
    return {};
}

}  // namespace

bool terminal_available() {
    return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
}

bool terminal_is_monochrome() {
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) return true;
    // A terminal with no readable description here is taken for a colour one, as most
    // terminals are; only a description that says fewer than 8 colours makes it monochrome.
    const std::optional<int> colors = terminfo_colors(find_terminfo(term));
    return colors && *colors < 8;
}

std::string terminal_unusable() {
    const char* term = std::getenv("TERM");
    const std::string advice =
        "; the editor needs one that can place the cursor (such as TERM=xterm)";
    if (term == nullptr || *term == '\0') return "the terminal's type is not set (TERM)" + advice;
    if (std::strcmp(term, "dumb") == 0)
        return "the terminal \"dumb\" cannot place the cursor" + advice;
    // A terminal with no readable description is taken for one that can, as nearly all can.
    const std::optional<bool> can = terminfo_has_cursor_address(find_terminfo(term));
    if (can && !*can)
        return "the terminal \"" + std::string(term) + "\" cannot place the cursor" + advice;
    return {};
}

void terminal_size(int fd, int& rows, int& cols) {
    struct winsize size {};
    if (ioctl(fd, TIOCGWINSZ, &size) == 0) {
        rows = size.ws_row;
        cols = size.ws_col;
    } else {
        rows = cols = 0;
    }
}

}  // namespace vorn
