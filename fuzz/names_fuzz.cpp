// The file-name dialog and the LOOKUP load among names that are taken in every way a folder
// can hold them: files of any content, links to files, to folders and to nowhere (also to
// nowhere outside the folder), folders. (Pipes have their own tests: a LOOKUP pipe waits for
// its writer, which would hold every run up.) Whatever the keys, the program never makes or
// changes anything outside its folder, never deletes an entry that was there before (but a
// short file it was told to delete), and never raises anything past its recovery handler.
//
// Input: lines that make the folder, up to an empty line; then the keys as the key fuzz
// target takes them (a byte 0 makes the next byte the scan code of an extended key, a byte 255
// the next a wait of that many tenths of a second; slashes are left out, so that typed names
// stay in the folder). A line is a kind and a name, ':' and what goes with it:
//   f NAME:CONTENT   a file; '|' in the content stands for a carriage return and line feed
//   l NAME:TARGET    a link; a target that starts with '@' points into a folder outside,
//                    where nothing stands ("@/x" by its absolute path, "@x" from "..")
//   d NAME           a folder
// Names may hold slashes for places in folders made before; "." and ".." parts are dropped,
// so that the harness itself makes nothing outside.

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editor_loop.h"
#include "editor/state.h"
#include "editor_run.h"
#include "foundation/console.h"
#include "foundation/failure.h"
#include "foundation/record_file.h"
#include "key_script.h"
#include "scratch_folder.h"
#include "support/scripted_device.h"

namespace {

void trap(const char* what, const std::string& name = {}) {
    std::fprintf(stderr, "names fuzz: %s %s\n", what, name.c_str());
    abort();
}

// The folder outside the scratch folder that links may point into; it holds one file, which
// must stay as it is, and nothing may appear beside it.
const std::string& outside_folder() {
    static const std::string dir = [] {
        std::string d = vorn::fuzzing::scratch_folder() + "-outside";
        ::mkdir(d.c_str(), 0755);
        std::atexit([] {
            const std::string o = vorn::fuzzing::scratch_folder() + "-outside";
            ::unlink((o + "/kept").c_str());
            ::rmdir(o.c_str());
        });
        return d;
    }();
    return dir;
}
constexpr std::string_view kept_bytes = "outside the folder: never changed\r\n";

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
    ::remove(path);
    return 0;
}

// Empties the current folder (the scratch folder), links removed and never followed.
void empty_folder() {
    if (DIR* d = opendir(".")) {
        std::vector<std::string> names;
        while (const dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(d);
        for (const std::string& name : names)
            nftw(name.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    }
}

// A name of the folder: no NUL, no "." or ".." parts, no empty parts.
std::string inside_name(std::string_view raw) {
    std::string name, part;
    auto flush = [&] {
        if (!part.empty() && part != "." && part != "..") {
            if (!name.empty()) name += '/';
            name += part;
        }
        part.clear();
    };
    for (const char c : raw) {
        if (c == '/') {
            flush();
        } else if (c != '\0') {
            part += c;
        }
    }
    flush();
    return name;
}

// Makes the folder from the lines; gives where the keys start.
std::size_t make_folder(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 0;
    while (at < size) {
        std::size_t end = at;
        while (end < size && data[end] != '\n') ++end;
        const std::string_view line(reinterpret_cast<const char*>(data + at), end - at);
        at = end < size ? end + 1 : end;
        if (line.empty()) break;
        const std::size_t colon = line.find(':');
        const std::string name = inside_name(
            line.substr(1, colon == std::string_view::npos ? std::string_view::npos : colon - 1));
        const std::string_view rest =
            colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
        if (name.empty()) continue;
        switch (line[0]) {
            case 'f': {
                std::string bytes;
                for (const char c : rest) {
                    if (c == '|') {
                        bytes += "\r\n";
                    } else {
                        bytes += c;
                    }
                }
                const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
                if (fd >= 0) {
                    if (::write(fd, bytes.data(), bytes.size()) < 0) trap("cannot write", name);
                    ::close(fd);
                }
                break;
            }
            case 'l': {
                std::string target(rest);
                if (!target.empty() && target[0] == '@') {
                    const std::string leaf = inside_name(target.substr(1));
                    const std::string base =
                        outside_folder().substr(outside_folder().rfind('/') + 1);
                    target = (target.size() > 1 && target[1] == '/' ? outside_folder() + "/"
                                                                    : "../" + base + "/") +
                             (leaf.empty() ? "none" : leaf);
                    if (leaf == "kept") target += ".not";  // only to nowhere outside
                } else {
                    target = inside_name(target);
                }
                if (!target.empty()) ::symlink(target.c_str(), name.c_str());
                break;
            }
            case 'd':
                ::mkdir(name.c_str(), 0755);
                break;
            default:
                break;
        }
    }
    return at;
}

struct Entry {
    mode_t type;
    dev_t dev;
    ino_t ino;
    off_t size;
};

std::map<std::string, Entry>* g_walked = nullptr;

int note_entry(const char* path, const struct stat* st, int, struct FTW*) {
    const std::string name = path;
    if (name != ".")
        (*g_walked)[name] = {static_cast<mode_t>(st->st_mode & S_IFMT), st->st_dev, st->st_ino,
                             st->st_size};
    return 0;
}

// Every entry of the folder, links as links.
std::map<std::string, Entry> walk() {
    std::map<std::string, Entry> entries;
    g_walked = &entries;
    nftw(".", note_entry, 16, FTW_PHYS);
    g_walked = nullptr;
    return entries;
}

void check_outside() {
    DIR* d = opendir(outside_folder().c_str());
    if (d == nullptr) trap("the outside folder is gone");
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != ".." && name != "kept") trap("made outside the folder:", name);
    }
    closedir(d);
    if (read_file(outside_folder() + "/kept") != kept_bytes) trap("changed outside the folder");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int started_in = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (started_in < 0 || chdir(vorn::fuzzing::scratch_folder().c_str()) != 0) abort();
    {
        std::ofstream kept(outside_folder() + "/kept", std::ios::binary | std::ios::trunc);
        kept << kept_bytes;
    }
    empty_folder();
    const std::size_t keys_at = make_folder(data, size);
    const std::map<std::string, Entry> before = walk();

    vorn::ScriptedDevice device;
    device.spin_limit = 2000;
    vorn::fuzzing::type_keys(device, data, keys_at, size);
    vorn::fuzzing::run_editor_under_keys(device);

    check_outside();
    // Every entry that was there is there still, as the same entry; only a short regular file
    // may have gone, when the dialog offered to delete it and was told yes.
    const std::map<std::string, Entry> after = walk();
    for (const auto& [name, entry] : before) {
        const auto now = after.find(name);
        if (now == after.end()) {
            if (entry.type == S_IFREG && entry.size < 80) continue;
            trap("an entry that was there was deleted:", name);
        }
        if (now->second.type != entry.type || now->second.ino != entry.ino ||
            now->second.dev != entry.dev)
            trap("an entry that was there was replaced:", name);
    }
    if (fchdir(started_in) != 0) abort();
    ::close(started_in);
    return 0;
}
