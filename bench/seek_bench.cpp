// How long the viewer takes to find a record by number: it reads the input from its start
// every time. Generates an input of fixed-length records (by default 1,200,000 records of 298
// bytes, about 360 MB), then seeks record 1,000,000 and the end of the file several times.
//
//     seek_bench [records] [record_length] [folder]

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/state.h"
#include "editor/viewer.h"
#include "foundation/console.h"
#include "foundation/record_file.h"
#include "support/scripted_device.h"

namespace {

// Each record is `length` bytes plus CR LF. The length stays fixed only while `length` is at least
// the digit count of `records`, 7 for the default 1,200,000, because a longer number would make
// `line` grow.
void generate(const std::string& path, long records, long length) {
    std::ofstream out(path, std::ios::binary);
    std::string line(static_cast<std::size_t>(length), ' ');
    std::vector<char> block;
    block.reserve(1 << 22);
    for (long r = 1; r <= records; ++r) {
        // A record number at the start, so a wrong seek shows.
        const std::string number = std::to_string(r);
        // The whole line is refilled each time, which also wipes the digits of the previous
        // number. Record 10 becomes "10" followed by M, N, O and so on, since (10 + 2) % 26 is 12.
        for (long i = 0; i < length; ++i) line[i] = static_cast<char>('A' + (r + i) % 26);
        line.replace(0, number.size(), number);
        block.insert(block.end(), line.begin(), line.end());
        block.push_back('\r');
        block.push_back('\n');
        // Flushing above 4,154,304 bytes leaves room for one more record, so the block never
        // outgrows its reserve while a record with its line end takes at most 40,000 bytes.
        if (block.size() > (1 << 22) - 40000) {
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
            block.clear();
        }
    }
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

}  // namespace

int main(int argc, char** argv) {
    const long records = argc > 1 ? std::atol(argv[1]) : 1200000;
    const long length = argc > 2 ? std::atol(argv[2]) : 298;
    const std::filesystem::path folder =
        argc > 3 ? argv[3] : std::filesystem::temp_directory_path();
    // The process id keeps runs that share a folder from writing over each other's input.
    const std::string path = (folder / ("vorn-seek-" + std::to_string(getpid()) + ".1")).string();

    generate(path, records, length);
    // The size includes the line ends: 1,200,000 records of 300 bytes make 360 MB.
    const double megabytes = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    std::printf("input: %ld records of %ld bytes, %.0f MB\n", records, length, megabytes);

    vorn::ScriptedDevice device;
    vorn::Console console(device);
    vorn::RecordFiles files;
    vorn::EditorState state;
    vorn::LookupTable lookup;
    vorn::Editor editor{console, files, state, lookup};
    state.input_name = path;

    struct Target {
        const char* name;
        vorn::Number number;
    };
    // A smaller input is sought at its middle instead: 500,000 records give 250,000.
    const long middle = records < 1000000 ? records / 2 : 1000000;
    const Target targets[] = {{"record 1,000,000", static_cast<vorn::Number>(middle)},
                              {"beyond the end", static_cast<vorn::Number>(records) + 1}};
    int status = 0;
    for (const Target& target : targets) {
        double best = 1e9;
        for (int run = 0; run < 5; ++run) {
            // The seek takes its target from the state, so it is set before each run, outside the
            // timed span.
            state.record_number = target.number;
            const auto start = std::chrono::steady_clock::now();
            vorn::seek_record(editor);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            best = std::min(best, took.count());
            if (run == 0) std::printf("%-18s first run %.3f s", target.name, took.count());
        }
        // Only the part of the file up to the record reached counts: 360 MB * 1,000,000 /
        // 1,200,000 is 300 MB, divided by the best time.
        std::printf(", best of 5 %.3f s (%.0f MB/s)\n", best,
                    megabytes * (static_cast<double>(state.record_number) / records) / best);
        // `rfind` from position 0 tests only whether the text starts with the number that
        // `generate` put there.
        if (target.number == middle && state.record_text.rfind(std::to_string(middle), 0) != 0) {
            std::printf("wrong record found\n");
            // The run goes on after a wrong record, so the second target is still timed and the
            // input still removed.
            status = 1;
        }
    }
    std::filesystem::remove(path);
    return status;
}
