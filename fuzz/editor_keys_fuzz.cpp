// The interactive program under any keys: every screen, question and pass driven by a script
// of keys on the scripted console, in a folder of sample files. It never crashes, never hangs,
// never raises anything but its own end, and never changes a file it reads.
//
// Input: each byte is a key; a byte 0 makes the next byte the scan code of an extended key,
// and a byte 255 the next byte a wait of that many tenths of a second. The slashes are left
// out, so that names stay in the folder.

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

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

void trap(const char* what) {
    std::fprintf(stderr, "editor under keys: %s\n", what);
    abort();
}

const std::map<std::string, std::string>& samples() {
    static const std::map<std::string, std::string> files = [] {
        std::map<std::string, std::string> f;
        std::string parts;
        for (int i = 1; i <= 30; ++i) {
            char line[64];
            std::snprintf(line, sizeof line, "P%05dA1 BOLT M6 %03d", i, i * 7);
            parts += line;
            parts += "\r\n";
        }
        parts += "\r\n" + std::string(200, 'W') + "\r\nlast";
        f["IN.SDF"] = parts;
        // Files below 80 bytes may be deleted when the dialog asks; only SHORT.SDF is one.
        f["VORNLOOK.UP"] =
            "REM codes of the parts, the old code and the new code, one pair a "
            "line\r\nA1,Z9\r\n\"B,\",\"Y.\"\r\n"
            "M6,M8\r\n";
        f["UNEQUAL.UP"] =
            "REM a pair of items of unequal lengths follows, which stops the load of the table\r\n"
            "A1,Z99\r\n";
        f["SHORT.SDF"] = "tiny\r\n";
        return f;
    }();
    return files;
}

std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The folder as every run starts it: the samples only.
void reset_folder() {
    if (DIR* d = opendir(".")) {
        while (const dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") ::unlink(name.c_str());
        }
        closedir(d);
    }
    for (const auto& [name, bytes] : samples()) {
        if (name != "SHORT.SDF" && bytes.size() < 80) trap("a sample the dialog may delete");
        std::ofstream(name, std::ios::binary) << bytes;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The program works in the current folder; the fuzzer's own files are named from where
    // it started, so the folder is left again after each run.
    const int started_in = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (started_in < 0 || chdir(vorn::fuzzing::scratch_folder().c_str()) != 0) abort();
    reset_folder();

    vorn::ScriptedDevice device;
    device.spin_limit = 2000;
    vorn::fuzzing::type_keys(device, data, 0, size);
    vorn::fuzzing::run_editor_under_keys(device);

    // The samples are inputs: whatever was done, they hold what they held, or are gone as a
    // whole (the short file may be deleted when the user says so, with any answer that starts
    // with y, and keys typed ahead are split between the pause and the answer).
    for (const auto& [name, bytes] : samples()) {
        struct stat st {};
        if (::stat(name.c_str(), &st) != 0) {
            if (name == "SHORT.SDF") continue;
            std::fprintf(stderr, "%s deleted\n", name.c_str());
            trap("an input file was deleted");
        }
        if (read_file(name) != bytes) {
            std::fprintf(stderr, "%s changed\n", name.c_str());
            trap("an input file changed");
        }
    }
    if (fchdir(started_in) != 0) abort();
    ::close(started_in);
    return 0;
}
