#pragma once
// The editor with an input of records and an empty output, ready for a pass, for the tests of
// the pass and of its progress bar.

#include <string>

#include "editor/state.h"
#include "support/editor_fixture.h"

namespace vorn::testing {

class PassFixture : public EditorFixture {
  protected:
    // n records of `size` bytes, CR LF after each.
    void write_records(const std::string& name, int n, int size) {
        std::string bytes;
        for (int i = 0; i < n; ++i) {
            std::string record(static_cast<std::size_t>(size), static_cast<char>('a' + i % 26));
            bytes += record + "\r\n";
        }
        write_file(name, bytes);
    }
    void prepare(OperationKind op, Number block_every) {
        state.operation = op;
        state.input_name = "IN.SDF";
        state.output_name = "OUT.1";
        state.block_every = block_every;
        state.blocks_left = 50;
        state.record_size = 10;
        state.pause_seconds = 0;
        write_file("OUT.1", "");
    }
};

}  // namespace vorn::testing
