// One pass of an editor operation through the real interactive code: the viewer start, the
// menu and the operation's questions, the engine (or the Filter) and the completion, with the
// keys of the whole pass fed through a scripted console.
//
//   editor_bench generate FILE RECORDS LENGTH LOOKUPFILE   the input and a 1000-pair LOOKUP file
//   editor_bench OPERATION INPUT OUTPUT [LOOKUPFILE]
//
// OPERATION is one of delete, insert-spaces, insert-text, move, pad-left, pad-right, change,
// lookup, filter-at, filter-within; the answers fit records of 10 bytes or more as generated
// here. The pass's own time and throughput go to standard output; a pass that does not reach
// its end exits with status 1.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "editor/state.h"
#include "editor/viewer.h"
#include "foundation/console.h"
#include "foundation/failure.h"
#include "foundation/record_file.h"
#include "support/screen_text.h"
#include "support/scripted_device.h"

using namespace vorn;

namespace {

// Records of LENGTH bytes (at least 10): a 4-digit code (0000 to 1999, the field of the LOOKUP
// change), then letters A to P, with "QQ" at bytes 7 and 8 in about half the records. No other
// Q is written, so the first "QQ" of a record is the one placed: a peer that looks for it by a
// pattern finds the same records as the Filter.
int generate(const char* name, long records, int length, const char* lookup_name) {
    if (length < 10) return 2;
    std::ofstream out(name, std::ios::binary);
    std::uint64_t seed = 12345;
    auto next = [&] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(seed >> 33);
    };
    const auto size = static_cast<std::size_t>(length);
    std::string block;
    block.reserve((size + 2) * 4096);
    std::string line(size + 2, ' ');
    for (long i = 0; i < records; ++i) {
        char head[8];
        std::snprintf(head, sizeof head, "%04u", next() % 2000);
        std::memcpy(line.data(), head, 4);
        for (std::size_t b = 4; b < size; ++b) line[b] = static_cast<char>('A' + next() % 16);
        if (next() % 2 == 0) line[6] = line[7] = 'Q';
        line[size] = '\r';
        line[size + 1] = '\n';
        block += line;
        if (block.size() + line.size() > block.capacity()) {
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
            block.clear();
        }
    }
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
    std::ofstream table(lookup_name, std::ios::binary);
    table << "REM codes 0000 to 0999 get new codes\r\n";
    for (int k = 0; k < 1000; ++k) {
        char pair[32];
        std::snprintf(pair, sizeof pair, "%04d,N%03d\r\n", k, (k * 37) % 1000);
        table << pair;
    }
    return out && table ? 0 : 1;
}

// The keys of a whole pass for each operation, on records `length` bytes long. A pause of 0
// seconds still takes a waiting key, so each pause of the pass gets a blank of its own.
std::string keys_for(const std::string& op, const std::string& lookup_name, std::size_t length) {
    const std::string completion = " \r";   // the pause, then "press [ENTER]"
    const std::string filter_end = "    ";  // two pauses after the legend, two at the end
    if (op == "delete") return "D\r4\r3\r" + completion;
    if (op == "insert-spaces") return "I\r5\ry\r3\r" + completion;
    if (op == "insert-text") return "I\r5\rn\rxy\r" + completion;
    if (op == "move") return "M\r2\r2\rR\r7\r" + completion;
    if (op == "pad-left") return "L\ry\r5\r" + completion;
    if (op == "pad-right") return "R\ry\r5\r" + completion;
    if (op == "change") return "C\rABC\r1\rxyz\r" + completion;
    if (op == "lookup") return "C\r" + lookup_name + "\r1\r" + lookup_name + "\r" + completion;
    if (op == "filter-at") return "F\rQQ\rs\r7\r" + filter_end;
    if (op == "filter-within") return "F\rQQ\ra\r3\r" + std::to_string(length) + "\r" + filter_end;
    return {};
}

// The length of the first record of a file: what the viewer shows when the questions come.
std::size_t first_record_length(const char* name) {
    std::ifstream in(name, std::ios::binary);
    std::string line;
    std::getline(in, line, '\r');
    return line.size();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == "generate")
        return generate(argv[2], std::atol(argv[3]), std::atoi(argv[4]), argv[5]);
    if (argc < 4) {
        std::fprintf(stderr, "usage: editor_bench OPERATION INPUT OUTPUT [LOOKUPFILE]\n");
        return 2;
    }
    const std::string op = argv[1];
    const std::string keys = keys_for(op, argc > 4 ? argv[4] : "", first_record_length(argv[2]));
    if (keys.empty()) {
        std::fprintf(stderr, "unknown operation %s\n", op.c_str());
        return 2;
    }

    ScriptedDevice device;
    Console console(device);
    RecordFiles files;
    EditorState state;
    LookupTable lookup;
    state.lookup_capacity = 1000;
    lookup.left_items.assign(1001, {});
    lookup.right_items.assign(1001, {});
    state.pause_seconds = 0;
    state.input_name = argv[2];
    state.output_name = argv[3];
    state.file_length = static_cast<Number>(std::filesystem::file_size(argv[2]));
    Editor editor{console, files, state, lookup};
    device.type(keys);

    const auto start = std::chrono::steady_clock::now();
    bool finished = false;
    try {
        finished = start_viewer(editor) == LoopEntry::NextPass;
    } catch (const ProgramEnd&) {
        finished = op.rfind("filter", 0) == 0;  // the Filter ends the program after its report
    } catch (const RunFailure& failure) {
        std::fprintf(stderr, "failure %d at %d\n", failure.code, failure.location);
    } catch (const ScriptEnded&) {
        std::fprintf(stderr, "the pass waited for more keys\n");
    }
    files.close_all(0);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!finished || device.keys_left() != 0) {
        std::fprintf(stderr, "%s: the pass did not end as planned\n", op.c_str());
        for (int r = 1; r <= 25; ++r)
            std::fprintf(stderr, "%s\n", row_text(console.screen(), r).c_str());
        return 1;
    }
    const double mb = static_cast<double>(state.file_length) / 1e6;
    std::printf("%s %.3f s %.0f MB/s\n", op.c_str(), seconds, mb / seconds);
    return 0;
}
