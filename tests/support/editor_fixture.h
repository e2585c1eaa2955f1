#pragma once
// A scripted console, a fresh scratch folder and the editor's state, for the tests of every
// interactive screen.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "editor/state.h"
#include "foundation/console.h"
#include "foundation/failure.h"
#include "foundation/record_file.h"
#include "support/open_files.h"
#include "support/screen_text.h"
#include "support/scripted_device.h"

namespace vorn::testing {

// The failure that `f` raises, or nothing.
std::optional<RunFailure> failure_of(auto&& f) {
    try {
        f();
    } catch (const RunFailure& failure) {
        return failure;
    }
    return std::nullopt;
}

class EditorFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/vorn-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        old_dir_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        lookup.left_items.assign(26, {});
        lookup.right_items.assign(26, {});
    }
    void TearDown() override {
        std::filesystem::current_path(old_dir_);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // A file in the scratch folder, bytes exactly as given.
    void write_file(const std::string& name, std::string_view bytes) {
        std::ofstream out(name, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::string read_file(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    bool exists(const std::string& name) { return std::filesystem::exists(name); }
    // An empty output made the way the viewer makes it, so that the run knows it as its own
    // (only such a file is ever deleted); whatever stood under the name goes first.
    void make_output(const std::string& name) {
        std::filesystem::remove(name);
        files.close(files.open_new(name, where::unknown), where::unknown);
    }

    // Runs a part of the program until it returns, the script runs out of keys, or the
    // program ends; says which.
    enum class Outcome { Returned, ScriptEnded, ProgramEnded };
    template <class F>
    Outcome run(F&& f) {
        try {
            f();
            return Outcome::Returned;
        } catch (const ScriptEnded&) {
            return Outcome::ScriptEnded;
        } catch (const ProgramEnd& end) {
            exit_status = end.exit_status;
            return Outcome::ProgramEnded;
        }
    }

    // The characters of a row (code-page bytes), and a part of it.
    std::string row(int r) const { return row_text(console.screen(), r); }
    std::string at(int r, int c, std::size_t length) const { return row(r).substr(c - 1, length); }
    // Whether the screen shows the text from that row and column on.
    ::testing::AssertionResult shows(int r, int c, std::string_view text) const {
        if (at(r, c, text.size()) == text) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "row " << r << " reads \"" << row(r) << "\"";
    }
    const Cell& cell(int r, int c) const { return console.screen().cell(r, c); }

    std::filesystem::path dir_, old_dir_;
    ScriptedDevice device;
    Console console{device};
    OpenFiles open_files;
    RecordFiles files;
    EditorState state;
    LookupTable lookup;
    Editor editor{console, files, state, lookup};
    int exit_status = -1;
};

}  // namespace vorn::testing
