/*
 * Reads rows 24 and 25 of the console back after the editor has drawn its progress display there.
 * The watch from progress_watch turns the reports of a pass into filled cells, taking its step and
 * the number of cells still to fill from the fixture's state. One test feeds the watch from a
 * rebuild pass over files and another calls it directly with large counts. The last one looks at
 * the closing line when no pass has run.
 */
#include "editor/progress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/pass.h"
#include "foundation/record_file.h"
#include "support/editor_fixture.h"
#include "support/pass_fixture.h"

namespace vorn {
namespace {

using ProgressTest = testing::PassFixture;

TEST_F(ProgressTest, ProgressFrame) {
    draw_progress_frame(editor);
    EXPECT_EQ(at(24, 20, 1), "0");
    EXPECT_EQ(at(24, 70, 3), "100");
    EXPECT_EQ(at(25, 1, 19), "Percent Completed: ");
    // The bar takes the 50 columns 20 to 69, so the 0 stands over its first cell and the 100
    // starts just after its last.
    EXPECT_EQ(at(25, 20, 50), std::string(50, '\xB0'));
    EXPECT_EQ(at(25, 70, 11), std::string(11, ' '));
    EXPECT_EQ(console.cursor_row(), 25);
    EXPECT_EQ(console.cursor_col(), 20);
    EXPECT_FALSE(console.screen().cursor_visible());
}

TEST_F(ProgressTest, CellsEveryBlockAndNoneBeyondFifty) {
    // The bar as the engine's reports leave it, one cell each.
    const auto bars_of_a_pass = [&](int records) {
        write_records("IN.SDF", records, 3);
        write_file("OUT.1", "");
        const PassWatch watch = progress_watch(editor);
        std::vector<std::string> bars;
        // The editor's own report runs before the bar is copied, so an entry already holds the
        // cell that its report added.
        const PassWatch seen{watch.every, [&](PassEvent event, const PassCounts& counts) {
                                 watch.report(event, counts);
                                 if (event == PassEvent::Progress) bars.push_back(at(25, 20, 50));
                             }};
        RecordFile& input = files.open_read("IN.SDF", 1);
        RecordFile& output = files.open_append("OUT.1", 2);
        PassCounts counts;
        rebuild_pass(input, output, {}, {3, 4, 5}, seen, counts);
        files.close_all(0);
        EXPECT_EQ(counts.read, static_cast<std::uint64_t>(records));
        return bars;
    };
    state.block_every = 3;
    state.blocks_left = 50;
    EXPECT_EQ(progress_watch(editor).every, 3u);
    const std::vector<std::string> bars = bars_of_a_pass(9);
    ASSERT_EQ(bars.size(), 3u);
    EXPECT_EQ(bars[0].substr(0, 4), "\xDB\xB0\xB0\xB0");
    EXPECT_EQ(bars[2].substr(0, 4), "\xDB\xDB\xDB\xB0");
    EXPECT_EQ(state.blocks_left, 47);

    state.block_every = 1;
    state.blocks_left = 50;
    // 200 reports for 50 cells: entry 49 is the first full bar, and the 150 reports after it must
    // neither reach column 70 nor take blocks_left below 0.
    const std::vector<std::string> more = bars_of_a_pass(200);
    ASSERT_EQ(more.size(), 200u);
    EXPECT_EQ(more[49], std::string(50, '\xDB'));
    EXPECT_EQ(more[199], std::string(50, '\xDB'));
    EXPECT_EQ(at(25, 70, 11), std::string(11, ' '));
    EXPECT_EQ(state.blocks_left, 0);
}

TEST_F(ProgressTest, CountsOfAFileOfHundredsOfGigabytesStillDrawCells) {
    // Beyond 32 bits: a file of 256 GiB of short records.
    state.block_every = 3.0e9f;
    state.blocks_left = 50;
    const PassWatch watch = progress_watch(editor);
    EXPECT_EQ(watch.every, 3000000000u);
    draw_progress_frame(editor);
    // 6000000000 does not fit in 32 bits. One report fills one cell, even though this count is
    // twice the step.
    watch.report(PassEvent::Progress, PassCounts{6000000000u, 0});
    EXPECT_EQ(at(25, 20, 2), "\xDB\xB0");
}

TEST_F(ProgressTest, CompletionWithoutWorkWritesTheLine) {
    prepare(OperationKind::Delete, 1);
    run([&] { show_completion(editor); });
    const std::string line = "Changed 0 records. They are in: OUT.1";
    EXPECT_EQ(at(24, 23, line.size()), line);
    EXPECT_TRUE(exists("OUT.1"));
}

}  // namespace
}  // namespace vorn
