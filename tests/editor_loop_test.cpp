/*
 * Drives the editor's main loop step by step and as a whole. run_entry does one step and returns
 * the next, going from Start through FreshRestart and Restart to NextPass, while recover turns a
 * RunFailure into the step to go on from or ends the program with a report. run_editor joins the
 * two, and loop_back and end_program are checked alone. The tests share the fixture's state,
 * lookup lists, console and scripted device, so keys must be queued before the call that reads
 * them. Since a normal end of the program leaves by an exception, run hands it back as an Outcome.
 */
#include "editor/editor_loop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "support/editor_fixture.h"

namespace vorn::testing {
namespace {

// The name Restart is expected to offer when no input name is set. ENTER alone over it ends the
// program, which several tests use to get out of the dialog.
const std::string placeholder(12, '\xB1');

class EditorLoopTest : public EditorFixture {
  protected:
    // The base fixture goes first, because the lines after it change what it sets up. A pause of
    // one second is long enough to be measured on the device's clock.
    void SetUp() override {
        EditorFixture::SetUp();
        state.pause_seconds = 1;
        console.clear_screen();
    }
    // Whether the screen shows the general report of the failure (code and location).
    bool reported(int failure_code, int location) {
        // The space before each number keeps a longer one from matching: code 5 must not be found
        // at the end of 75. The two parts are looked for separately, so they may stand on
        // different rows.
        return screen_holds(" " + std::to_string(failure_code) + "         (Error line:") &&
               screen_holds(" " + std::to_string(location) + " .  This ERL is for the Author.)");
    }
    // Looks at one row at a time, so a text that wraps onto the next row is not found.
    bool screen_holds(const std::string& text) {
        for (int r = 1; r <= 25; ++r)
            if (row(r).find(text) != std::string::npos) return true;
        return false;
    }
    LoopEntry recovered = LoopEntry::Start;
    // Leaves the next step in recovered only if recover returns. When the program ends instead,
    // recovered keeps its earlier value, so check the Outcome first.
    Outcome recover_from(int failure_code, int location) {
        return run([&] { recovered = recover(editor, RunFailure(failure_code, location)); });
    }
};

TEST_F(EditorLoopTest, StartSetsTheColoursAndSizesTheLookupLists) {
    struct Case {
        Number capacity;
        std::size_t slots;
    };
    // The lists get one slot more than the capacity, as pairs count from 1 and slot 0 stays empty.
    // A fraction is cut, not rounded: 3.7 gives 3 + 1 = 4 slots.
    for (const Case& c : {Case{25, 26}, Case{0, 1}, Case{1000, 1001}, Case{3.7f, 4}}) {
        state.lookup_capacity = c.capacity;
        state.fg_color = 14;
        state.bg_color = 4;
        state.started = false;
        // Old entries in the list show that Start empties it as well as sizing it.
        lookup.left_items.assign(2, "old");
        EXPECT_EQ(run_entry(editor, LoopEntry::Start), LoopEntry::FreshRestart);
        EXPECT_EQ(lookup.left_items, std::vector<std::string>(c.slots));
        EXPECT_EQ(lookup.right_items, std::vector<std::string>(c.slots));
        EXPECT_EQ(console.screen().fg(), 14);
        EXPECT_EQ(console.screen().bg(), 4);
        EXPECT_TRUE(state.started);
    }
}

TEST_F(EditorLoopTest, FreshRestartSetsTheFirstPassAndRunsAMissedStart) {
    state.first_pass = 0;
    state.lookup_capacity = 5;
    // Start has not run yet, so this step must do its work too: a capacity of 5 gives 6 slots.
    EXPECT_EQ(run_entry(editor, LoopEntry::FreshRestart), LoopEntry::Restart);
    EXPECT_EQ(state.first_pass, 1);
    EXPECT_TRUE(state.started);
    EXPECT_EQ(lookup.left_items.size(), 6u);
    EXPECT_EQ(console.screen().fg(), 15);

    // Once started, a fresh restart leaves the lists as they are.
    lookup.left_items[1] = "A1";
    EXPECT_EQ(run_entry(editor, LoopEntry::FreshRestart), LoopEntry::Restart);
    EXPECT_EQ(lookup.left_items[1], "A1");
}

TEST_F(EditorLoopTest, RestartShowsTheTitleOnceAndSetsThePlaceholder) {
    console.print_text("left over");
    device.type("\x1b");  // stops the demonstration
    EXPECT_EQ(run_entry(editor, LoopEntry::Restart), LoopEntry::NextPass);
    EXPECT_TRUE(shows(10, 31, "\"V O R N - S D F\""));
    // Nine blanks, the length of "left over": the earlier text was cleared away before the title
    // was drawn.
    EXPECT_TRUE(shows(1, 1, "         "));
    EXPECT_EQ(state.intro_done, 1);
    EXPECT_EQ(state.default_input_name, placeholder);

    EXPECT_EQ(run_entry(editor, LoopEntry::Restart), LoopEntry::NextPass);
    EXPECT_EQ(row(10), std::string(80, ' ')) << "no second title screen";

    // A name already offered must survive a restart; the placeholder is only for when there is
    // none.
    state.default_input_name = "FILE.3";
    run_entry(editor, LoopEntry::Restart);
    EXPECT_EQ(state.default_input_name, "FILE.3");
}

TEST_F(EditorLoopTest, NextPassClearsAndResetsThenRunsTheDialog) {
    state.default_input_name = placeholder;
    state.done_count = 12;
    state.ruler_digit = 4;
    state.edit_required_length = 3;
    state.changed_count = 9;
    console.print_text("left over");
    // ENTER over the placeholder ends the program inside the dialog, so run_entry does not return
    // here and the checks read what the step reset before asking.
    device.type("\r");
    EXPECT_EQ(run([&] { run_entry(editor, LoopEntry::NextPass); }), Outcome::ProgramEnded);
    EXPECT_EQ(state.done_count, 0);
    EXPECT_EQ(state.ruler_digit, 0);
    EXPECT_EQ(state.edit_required_length, 0);
    EXPECT_EQ(state.changed_count, 9) << "carried over";
    EXPECT_TRUE(shows(1, 1, "Enter filename to be CUT  : "));
    EXPECT_TRUE(shows(12, 11, "There is "));
}

TEST_F(EditorLoopTest, RunEditorFromTheTitleToTheEndOfTheFirstDialog) {
    // The last key is the ENTER that ends the dialog. That no keys are left shows that the title
    // and the dialog together read all three.
    device.type("x\x1b\r");
    EXPECT_EQ(run([&] { run_editor(editor); }), Outcome::ProgramEnded);
    EXPECT_EQ(exit_status, 0);
    EXPECT_EQ(state.intro_done, 1);
    EXPECT_EQ(row(10), std::string(80, ' ')) << "the dialog's screen was cleared";
    EXPECT_TRUE(shows(12, 11, "There is a VORN-SDF.DOC file to help you use this program."));
    EXPECT_EQ(device.keys_left(), 0u);
}

TEST_F(EditorLoopTest, TheProbesFileNotFoundLeadsToTheViewer) {
    // At the probe a missing output file is the expected answer, not trouble: the run goes on to
    // the viewer without a tone or a message. The same code from other locations restarts the
    // dialog.
    ASSERT_EQ(recover_from(code::file_not_found, where::dialog_probe_output), Outcome::Returned);
    EXPECT_EQ(recovered, LoopEntry::ViewerStart);
    EXPECT_TRUE(device.tones.empty());
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(row(r), std::string(80, ' '));
}

TEST_F(EditorLoopTest, FileNotFoundRestartsFreshAndDeletesOnlyAChangesOutput) {
    struct Case {
        int location;
        OperationKind operation;
        bool deleted;
    };
    // Only a Change loses its output, and not when the input could not be opened. 1777 shows that
    // a location without a special case of its own is treated like lookup_open.
    for (const Case& c : {Case{where::dialog_open_input, OperationKind::Change, false},
                          Case{where::lookup_open, OperationKind::Change, true},
                          Case{where::lookup_open, OperationKind::Delete, false},
                          Case{1777, OperationKind::Change, true},
                          Case{where::batch_open_input, OperationKind::None, false}}) {
        SCOPED_TRACE(c.location);
        console.clear_screen();
        device.tones.clear();
        // Made again only after a case that deleted it. It has to come from make_output, since a
        // file this run did not make is left alone even for a Change.
        if (!exists("OUT.2")) make_output("OUT.2");
        state.output_name = "OUT.2";
        state.operation = c.operation;
        // The output is still open when the failure comes, so the handler has to close it before
        // deleting it.
        files.open_append("OUT.2", where::unknown);
        const double started = device.clock_;
        ASSERT_EQ(recover_from(code::file_not_found, c.location), Outcome::Returned);
        EXPECT_EQ(recovered, LoopEntry::FreshRestart);
        EXPECT_TRUE(shows(15, 30, "File does not exist. "));
        EXPECT_EQ(console.cursor_row(), 16);
        EXPECT_EQ(device.tones, (std::vector<ToneRecord>{{3000, 1}}));
        // No key is queued, so the pause runs its full second on the scripted clock.
        EXPECT_GE(device.clock_ - started, 1.0) << "paused";
        EXPECT_EQ(exists("OUT.2"), !c.deleted);
        files.close_all(where::unknown);
    }
}

TEST_F(EditorLoopTest, AChangesOutputAlreadyGoneIsNoFurtherTrouble) {
    state.output_name = "NEVER.1";
    state.operation = OperationKind::Change;
    ASSERT_EQ(recover_from(code::file_not_found, where::lookup_open), Outcome::Returned);
    EXPECT_EQ(recovered, LoopEntry::FreshRestart);
}

// Memory that runs out anywhere in the loop is failure 14 with the general report, like any
// failure: here the first look at the keys finds no room.
TEST(EditorLoopMemory, RunningOutOfMemoryIsFailure14WithTheReport) {
    // Fails on the first look only. The report that follows waits for a key through the same
    // poll_key, so later looks must work.
    struct NoRoomOnce : ScriptedDevice {
        bool failed = false;
        KeyCode poll_key() override {
            if (!failed) {
                failed = true;
                throw std::bad_alloc();
            }
            return ScriptedDevice::poll_key();
        }
    } device;
    device.type("\r");  // the report's wait for ENTER
    Console console(device);
    RecordFiles files;
    EditorState state;
    LookupTable lookup;
    // With the title marked as shown, no key is needed to stop the demonstration, and the single
    // ENTER is left for the report.
    state.intro_done = 1;
    state.pause_seconds = 0;
    Editor editor{console, files, state, lookup};
    // Stays -1 if run_editor returns without ending the program, which the check of the status
    // then catches.
    int status = -1;
    try {
        run_editor(editor);
    } catch (const ProgramEnd& end) {
        status = end.exit_status;
    }
    EXPECT_EQ(status, code::out_of_string_space);
    bool reported = false;
    for (int r = 1; r <= 25; ++r) {
        reported = reported || row_text(console.screen(), r).find(" 14         (Error line:") !=
                                   std::string::npos;
    }
    EXPECT_TRUE(reported);
}

TEST_F(EditorLoopTest, AFailureInsideTheHandlerGetsTheGeneralReport) {
    // The files cannot be closed before the empty output goes: the disk is full.
    files.open_append("/dev/full", where::unknown).write_line("A", where::unknown);
    state.output_name = "OUT.3";
    state.operation = OperationKind::Change;
    device.type("x\r");  // the pause, then the report's wait for ENTER
    // The second failure comes while the first is being handled, after its message is on the
    // screen. It is not recovered from in turn: the report names disk_full at 1010, not the
    // file_not_found that began it.
    EXPECT_EQ(recover_from(code::file_not_found, where::lookup_open), Outcome::ProgramEnded);
    EXPECT_TRUE(shows(15, 30, "File does not exist. "));
    EXPECT_TRUE(screen_holds("Error happened."));
    EXPECT_TRUE(reported(code::disk_full, 1010));
}

TEST_F(EditorLoopTest, AChangesOutputThatWasNotMadeByThisRunStays) {
    // Whatever stands under the name now was not made by this run: a folder, a file put
    // there by another program, a link.
    std::filesystem::create_directory("DIR.3");
    write_file("OTHER.3", "");
    std::filesystem::create_symlink("OTHER.3", "LINK.3");
    // Code, location and operation are those that delete an output elsewhere, so only where the
    // file came from can save these three.
    for (const char* name : {"DIR.3", "OTHER.3", "LINK.3"}) {
        SCOPED_TRACE(name);
        state.output_name = name;
        state.operation = OperationKind::Change;
        ASSERT_EQ(recover_from(code::file_not_found, where::lookup_open), Outcome::Returned);
        EXPECT_EQ(recovered, LoopEntry::FreshRestart);
        // symlink_status does not follow links, so for LINK.3 this checks the link itself and not
        // its target.
        EXPECT_TRUE(std::filesystem::symlink_status(name).type() !=
                    std::filesystem::file_type::not_found);
    }
}

TEST_F(EditorLoopTest, AnInputNameThatCannotBeOpenedRestartsFresh) {
    // All three codes get the same treatment at this location, with a tone of 1500 Hz where a
    // missing file has 3000 Hz.
    for (const int failure_code :
         {code::bad_file_name, code::path_file_access_error, code::path_not_found}) {
        SCOPED_TRACE(failure_code);
        console.clear_screen();
        device.tones.clear();
        state.input_name = "A+B.SDF";
        ASSERT_EQ(recover_from(failure_code, where::dialog_open_input), Outcome::Returned);
        EXPECT_EQ(recovered, LoopEntry::FreshRestart);
        EXPECT_TRUE(shows(15, 25, "Problem with file named: A+B.SDF"));
        EXPECT_EQ(device.tones, (std::vector<ToneRecord>{{1500, 1}}));
    }
}

TEST_F(EditorLoopTest, LookupFailuresNameWhatWasReadThenReport) {
    lookup.left_items = {"", "A1", "B2", "C3"};
    lookup.right_items = {"", "Z9", "Y8", ""};
    struct Case {
        int failure_code;
        int location;
        Number pair_index;
        std::string first;
        std::string second;
    };
    // pair_index is the pair being read when the failure came. A failure on the left of pair 3
    // follows the right of pair 2, "Y8"; one on the right of pair 3 follows the left of the same
    // pair, "C3". On the left of pair 1 nothing was read yet, so the empty slot 0 is shown.
    for (const Case& c : {
             Case{code::bad_file_name, where::lookup_open, 1,
                  "Problem with trying to open VORNLOOK.UP", ""},
             Case{code::device_io_error, where::lookup_read_left, 3,
                  "Problem with input of LEFT side: VORNLOOK.UP",
                  "The last successful Input was a RIGHT side: Y8"},
             Case{code::device_io_error, where::lookup_read_left, 1,
                  "Problem with input of LEFT side: VORNLOOK.UP",
                  "The last successful Input was a RIGHT side: "},
             Case{code::input_past_end, where::lookup_read_right, 3,
                  "Problem with input of RIGHT side: VORNLOOK.UP",
                  "The last succesful Input was a LEFT side: C3"},
         }) {
        SCOPED_TRACE(c.location);
        console.clear_screen();
        console.locate(5, 1);
        state.search_data = "VORNLOOK.UP";
        lookup.pair_index = c.pair_index;
        device.type("\r");
        EXPECT_EQ(recover_from(c.failure_code, c.location), Outcome::ProgramEnded);
        EXPECT_EQ(exit_status, c.failure_code);  // a failure reported is no success
        // One cell more than the message is compared and must be blank, so that nothing longer
        // passes.
        EXPECT_EQ(at(5, 1, c.first.size() + 1), c.first + " ");
        if (!c.second.empty()) {
            EXPECT_EQ(at(6, 1, c.second.size() + 1), c.second + " ");
        }
        EXPECT_TRUE(reported(c.failure_code, c.location));
    }
}

TEST_F(EditorLoopTest, AnyOtherFailureGetsTheGeneralReport) {
    files.open_append("KEPT.1", where::unknown).write_line("written", where::unknown);
    device.type("\r");
    // The probe's location alone does not lead to the viewer: with any code but file_not_found it
    // is an ordinary failure. The files are closed on the way out, so the line written before it
    // is kept.
    EXPECT_EQ(recover_from(code::bad_file_name, where::dialog_probe_output), Outcome::ProgramEnded);
    EXPECT_TRUE(reported(code::bad_file_name, where::dialog_probe_output));
    EXPECT_EQ(open_files.count(), 0u);
    EXPECT_EQ(read_file("KEPT.1"), "written\r\n");
}

TEST_F(EditorLoopTest, AColourTheConsoleRefusesEndsWithTheGeneralReport) {
    // Start sets the colours before Restart can show the title, so the refusal ends the run with
    // intro_done still 0.
    state.fg_color = 16;
    device.type("\r");
    EXPECT_EQ(run([&] { run_editor(editor); }), Outcome::ProgramEnded);
    EXPECT_TRUE(screen_holds(" 5         (Error line:"));
    EXPECT_EQ(state.intro_done, 0) << "no title screen";
}

TEST_F(EditorLoopTest, AMissingBatchInputGoesOnAsAnInteractiveRun) {
    state.fg_color = 14;
    device.type("x\x1b\r");  // the pause, the demonstration, the dialog
    // The failure is recovered from before any step runs. That leads to FreshRestart, which makes
    // up for the missed Start, hence the colour and the started flag below.
    EXPECT_EQ(
        run([&] { run_editor(editor, RunFailure(code::file_not_found, where::batch_open_input)); }),
        Outcome::ProgramEnded);
    // Must stop the test here, as front() on an empty list is undefined.
    ASSERT_FALSE(device.tones.empty());
    EXPECT_EQ(device.tones.front(), (ToneRecord{3000, 1}));
    EXPECT_TRUE(state.started);
    EXPECT_EQ(console.screen().fg(), 14);
    EXPECT_EQ(state.intro_done, 1) << "title screen included";
    EXPECT_TRUE(shows(12, 11, "There is "));
}

TEST_F(EditorLoopTest, AMissingInputInTheLoopRestartsTheDialog) {
    state.default_input_name = placeholder;
    state.intro_done = 1;
    state.started = true;
    // GONE.SDF does not exist; then ENTER alone over the placeholder ends the program.
    device.type("GONE.SDF\rx\r");
    // The loop is written out so that it can begin at NextPass. It has no exit of its own: only
    // the end of the program leaves it, and run catches that.
    EXPECT_EQ(run([&] {
                  LoopEntry entry = LoopEntry::NextPass;
                  for (;;) {
                      try {
                          entry = run_entry(editor, entry);
                      } catch (const RunFailure& failure) {
                          entry = recover(editor, failure);
                      }
                  }
              }),
              Outcome::ProgramEnded);
    // Only FreshRestart sets this, so the missing file did lead back through it and not straight
    // to the dialog.
    EXPECT_EQ(state.first_pass, 1);
    EXPECT_EQ(device.tones, (std::vector<ToneRecord>{{3000, 1}}));
}

TEST_F(EditorLoopTest, LoopBackOffersTheOutputAndWarnsNearTheLastExtension) {
    struct Case {
        std::string output;
        Number ext;
        bool tones;
    };
    // The number is read from the digits that begin the extension: "12X" gives 12, while "SDF" and
    // an empty extension give 0. "DIR.D/F.5" gives 0, not 5, as its last dot does not count. The
    // warning starts at 998.
    for (const Case& c :
         {Case{"FILE.997", 997, false}, Case{"FILE.998", 998, true}, Case{"FILE.999", 999, true},
          Case{"FILE.SDF", 0, false}, Case{"NEW.", 0, false}, Case{"A.12X", 12, false},
          Case{"DIR.D/F.5", 0, false}}) {
        SCOPED_TRACE(c.output);
        device.tones.clear();
        console.locate(7, 33);
        state.output_name = c.output;
        EXPECT_EQ(loop_back(editor), LoopEntry::NextPass);
        EXPECT_EQ(state.default_input_name, c.output);
        EXPECT_EQ(state.ext_number, c.ext);
        const std::vector<ToneRecord> warning{{3000, 2}, {1000, 2}};
        EXPECT_EQ(device.tones, c.tones ? warning : std::vector<ToneRecord>{});
        // Only the column goes back to 1; the row stays where the pass left it.
        EXPECT_EQ(console.cursor_row(), 7);
        EXPECT_EQ(console.cursor_col(), 1);
    }
}

TEST_F(EditorLoopTest, EndProgramClosesEveryFileAndKeepsTheScreen) {
    files.open_append("OUT.1", where::unknown).write_line("kept", where::unknown);
    console.locate(3, 3);
    console.print_text("still here");
    EXPECT_EQ(run([&] { end_program(editor); }), Outcome::ProgramEnded);
    EXPECT_EQ(exit_status, 0);
    EXPECT_EQ(open_files.count(), 0u);
    // The line is read back from disk, which shows that closing wrote out what was still held.
    EXPECT_EQ(read_file("OUT.1"), "kept\r\n");
    EXPECT_TRUE(shows(3, 3, "still here"));
}

}  // namespace
}  // namespace vorn::testing
