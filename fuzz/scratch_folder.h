#pragma once
// One scratch folder for a fuzz target's files, made at its first use and removed with
// everything in it when the fuzzer ends.

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace vorn::fuzzing {

inline std::string& scratch_folder_name() {
    static std::string name;
    return name;
}

inline void remove_scratch_folder() {
    const std::string dir = scratch_folder_name();
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") ::unlink((dir + "/" + name).c_str());
        }
        closedir(d);
    }
    ::rmdir(dir.c_str());
}

inline const std::string& scratch_folder() {
    std::string& name = scratch_folder_name();
    if (name.empty()) {
        // Memory-backed when the system has it: rewriting a file on disk thousands of times a
        // second waits for the disk.
        char shm[] = "/dev/shm/vorn-fuzz-XXXXXX";
        char tmp[] = "/tmp/vorn-fuzz-XXXXXX";
        char* dir = mkdtemp(shm) != nullptr ? shm : mkdtemp(tmp);
        if (dir == nullptr) abort();
        name = dir;
        std::atexit(remove_scratch_folder);
    }
    return name;
}

// Writes the bytes as the file of that name in the scratch folder; gives its path.
inline std::string write_scratch_file(const char* file_name, std::string_view bytes) {
    const std::string path = scratch_folder() + "/" + file_name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) abort();
    if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) abort();
    std::fclose(f);
    return path;
}

}  // namespace vorn::fuzzing
