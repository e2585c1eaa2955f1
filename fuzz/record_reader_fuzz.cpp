// The record reader against a plain model of the line rule: any bytes as a file, read record by
// record with small read buffers, as copies and as views mixed, must give exactly the records
// the rule gives.
//
// Input: byte 0 picks the read-buffer size (small for small files), bytes 1 and 2 a repeat
// count (large when byte 1 is 128 or more), byte 3 the length of a head; the rest is the body. The
// file is the body's head written that many times and then the rest of the body, so that short
// inputs reach the longest records.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/failure.h"
#include "foundation/record_file.h"
#include "scratch_folder.h"
#include "support/record_buffers.h"
#include "support/reference_records.h"

namespace {

constexpr std::size_t largest_file = 70000;  // two of the longest records and some

void trap(const char* what) {
    std::fprintf(stderr, "record reader disagrees with the line rule: %s\n", what);
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::string_view body(reinterpret_cast<const char*>(data) + 4, size - 4);
    const std::string_view head = body.substr(0, std::min<std::size_t>(data[3], body.size()));
    const std::string_view tail = body.substr(head.size());
    // A high byte 1 asks for a long file, else a few repeats keep the run quick.
    std::size_t repeat =
        data[1] < 128 ? 1 + data[2] % 4 : 1 + ((std::size_t{data[1] & 127u} << 8) | data[2]);
    if (!head.empty() && head.size() * repeat > largest_file) repeat = largest_file / head.size();
    std::string bytes;
    for (std::size_t k = 0; k < repeat && !head.empty(); ++k) bytes.append(head);
    bytes.append(tail);
    // Tiny buffers for small files; large files get buffers that keep a run quick.
    std::size_t buffer = 2 + data[0] % 64;
    if (bytes.size() > 4096) buffer = 1000 + std::size_t{data[0]} * 37;

    const std::string path = vorn::fuzzing::write_scratch_file("INPUT.SDF", bytes);

    const vorn::ReferenceRecords expected = vorn::reference_records(bytes);
    vorn::set_record_buffer_size(buffer);
    vorn::RecordFiles files;
    vorn::RecordFile& file = files.open_read(path, 1);
    std::string record;
    std::size_t n = 0;
    while (!file.at_end()) {
        try {
            // Both ways of reading, mixed: a copy of the record, or a view into the buffer.
            if (((n * 40503u + data[0]) >> 3) & 1u) {
                record = file.read_view(2);
            } else {
                file.read_record(record, 2);
            }
        } catch (const vorn::RunFailure& failure) {
            if (failure.code != 5 || failure.location != 2) trap("unexpected failure code");
            if (!expected.too_long || n != expected.records.size()) trap("record too long");
            return 0;
        }
        if (n >= expected.records.size()) trap("a record too many");
        if (record != expected.records[n]) trap("a wrong record");
        ++n;
    }
    if (expected.too_long) trap("an over-long record accepted");
    if (n != expected.records.size()) trap("records missing");
    try {
        file.read_record(record, 3);
        trap("a read past the end succeeded");
    } catch (const vorn::RunFailure& failure) {
        if (failure.code != 62 || failure.location != 3) trap("wrong failure past the end");
    }
    return 0;
}
