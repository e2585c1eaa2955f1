/*
 * Runs the editor's file dialog against scripted keys and checks what it leaves behind: the screen
 * text, the tones, the editor state, the open files and the files on disk. A test queues its keys
 * first, then calls the dialog, which either returns a loop entry, ends the program, or stops with
 * a file-not-found failure while probing for the output. That last case counts as success here,
 * since it means the output name is free and the pass may go on. Tests of several passes close the
 * files, put an output file in place and call loop_back before the next dialog, because loop_back
 * turns the last output into the next proposed input.
 */
#include "editor/file_dialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "editor/editor_loop.h"
#include "support/editor_fixture.h"

namespace vorn::testing {
namespace {

// Stands as the default input name until a real one exists. The dialog prints it after its
// question, and Enter over it does not count as naming a file.
const std::string placeholder(12, '\xB1');
const std::string records(400, 'r');  // an input long enough to be accepted

// Joins the scripted editor to the two results a dialog can have besides its return value: how the
// run ended, and the failure that marks a hand-over.
class FileDialogTest : public EditorFixture {
  protected:
    // The base set-up goes first, as the values below are written into the state it provides. With
    // a pause of one second, tests can count pauses on the device's clock.
    void SetUp() override {
        EditorFixture::SetUp();
        state.default_input_name = placeholder;
        state.pause_seconds = 1;
    }

    // One dialog on a cleared screen, as a pass begins. Gives the entry it returned, or
    // nothing when it handed over by the probe's failure, which it keeps.
    std::optional<LoopEntry> dialog() {
        // Screen and probe are reset so that text or a hand-over from an earlier dialog cannot
        // satisfy a later check. Tones are not reset here: a test that calls this in a loop and
        // compares tones clears them itself.
        console.clear_screen();
        probe.reset();
        std::optional<LoopEntry> entry;
        outcome = run([&] {
            try {
                entry = file_dialog(editor);
            } catch (const RunFailure& failure) {
                // Caught inside the lambda, the failure does not reach run. The entry stays empty,
                // and the caller reads the code and the place from the probe.
                probe = failure;
            }
        });
        return entry;
    }
    // The dialog handed over to the viewer: the probe found no output file.
    void expect_hand_over(const std::string& output) {
        // Must be an ASSERT: the lines below dereference the probe, which is empty if the dialog
        // returned or ended the program.
        ASSERT_TRUE(probe.has_value()) << "no hand-over";
        EXPECT_EQ(probe->code, code::file_not_found);
        EXPECT_EQ(probe->location, where::dialog_probe_output);
        EXPECT_EQ(state.output_name, output);
        EXPECT_EQ(open_files.count(), 1u) << "the input stays open";
    }
    // What the viewer and the engine would leave behind: the output written, the pass done.
    void finish_pass() {
        // The files are closed before the output is written by name. Its 400 bytes are above the
        // 80-byte limit, so the next dialog accepts it as input instead of offering to delete it.
        files.close_all(where::unknown);
        write_file(state.output_name, records);
        ASSERT_EQ(loop_back(editor), LoopEntry::NextPass);
    }

    // Searches row by row, so a text that wraps from one row to the next is not found. Suited to
    // checking that a message is absent wherever it might have been placed.
    bool screen_has(std::string_view text) const {
        for (int r = 1; r <= 25; ++r)
            if (row(r).find(text) != std::string::npos) return true;
        return false;
    }

    Outcome outcome = Outcome::Returned;
    std::optional<RunFailure> probe;
};

TEST_F(FileDialogTest, FirstDialogShowsThePlaceholderAndEnterAloneEnds) {
    device.type("\r");
    dialog();
    EXPECT_EQ(outcome, Outcome::ProgramEnded);
    EXPECT_EQ(exit_status, 0);
    // The question takes 28 columns and the placeholder 12, which makes the 40 read here.
    EXPECT_EQ(at(1, 1, 40), "Enter filename to be CUT  : " + placeholder);
    EXPECT_TRUE(shows(1, 50, "\"V O R N - S D F\"  Version 2.0"));
    EXPECT_TRUE(shows(2, 51, "          Columns made simple "));
    EXPECT_TRUE(shows(3, 51, "          by the VORN authors "));
    EXPECT_EQ(at(2, 1, 50), std::string(50, ' ')) << "no hint over the placeholder";
    EXPECT_TRUE(shows(12, 11, "There is a VORN-SDF.DOC file to help you use this program."));
    EXPECT_EQ(state.hint_shown, 0);
}

TEST_F(FileDialogTest, EnterOverThePlaceholderOnALaterPassAsksForAName) {
    state.first_pass = 0;  // a pass was abandoned before any was completed
    device.type("\r");
    EXPECT_EQ(dialog(), LoopEntry::FreshRestart);
    EXPECT_TRUE(shows(12, 11, "Type the name of a file to be CUT; ENTER alone ends VORN-SDF."));
    EXPECT_EQ(device.tones, (std::vector<ToneRecord>{{1000, 1}}));
    EXPECT_TRUE(state.input_name.empty());
}

TEST_F(FileDialogTest, MissingExtensionIsRefused) {
    for (const std::string name : {"FILE", "FILE."}) {
        SCOPED_TRACE(name);
        device.tones.clear();
        // Starts from a number other than 0, so the 0 expected below shows that the dialog reset
        // it.
        state.ext_number = 7;
        device.type(name + "\r");
        EXPECT_EQ(dialog(), LoopEntry::FreshRestart);
        EXPECT_TRUE(shows(2, 1, "Check the Extension:  .???"));
        EXPECT_EQ(row(3).substr(0, 50), std::string(50, ' '));
        EXPECT_TRUE(shows(4, 1,
                          "It should be 1,2,3,...998 to use VORN-SDF's EXTension auto-numbering "
                          "feature."));
        EXPECT_EQ(device.tones, (std::vector<ToneRecord>{{999, 1}}));
        EXPECT_EQ(state.ext_number, 0);
        EXPECT_EQ(state.default_input_name, placeholder);
        // The prefix runs up to and including the dot, so a name without a dot gives an empty one.
        EXPECT_EQ(state.input_prefix, name == "FILE" ? "" : "FILE.");
    }
}

TEST_F(FileDialogTest, FirstPassProposesNothingAndHandsOverWithTheTypedOutput) {
    write_file("FILE.SDF", records);
    device.type("FILE.SDF\rNEW.1\r");
    dialog();
    expect_hand_over("NEW.1");
    EXPECT_TRUE(shows(2, 1, "Enter filename to be made : NEW.1"));
    EXPECT_TRUE(shows(3, 1, "(Use a number for the EXT)  "));
    EXPECT_EQ(state.input_name, "FILE.SDF");
    EXPECT_EQ(state.input_prefix, "FILE.");
    EXPECT_EQ(state.file_length, 400);
    // The number comes from the extension of the output, NEW.1. The same input with an output
    // without a number leaves 0, as a later test shows.
    EXPECT_EQ(state.ext_number, 1);
    EXPECT_EQ(state.first_pass, 0);
    EXPECT_TRUE(device.tones.empty());
    EXPECT_FALSE(exists("NEW.1")) << "the dialog creates no output";
}

TEST_F(FileDialogTest, ShortInputIsOfferedForDeletion) {
    struct Case {
        std::string reply;
        bool deleted;
    };
    for (const Case& c : {Case{"y", true}, Case{"Yes", true}, Case{"n", false}, Case{"", false},
                          Case{"x", false}}) {
        SCOPED_TRACE(c.reply);
        device.tones.clear();
        state.first_pass = 1;
        // 79 bytes is one below the shortest accepted input. The file is written again in each
        // round because the replies y and Yes delete it.
        write_file("SHORT.SDF", std::string(79, 's'));
        device.type("SHORT.SDF\r-" + c.reply + "\r");  // a key ends the pause
        // Both outcomes go back to the start of the dialog, but a deletion gives Restart and a
        // file that was kept gives FreshRestart.
        EXPECT_EQ(dialog(), c.deleted ? LoopEntry::Restart : LoopEntry::FreshRestart);
        EXPECT_TRUE(shows(2, 1, "Length of File: SHORT.SDF is only 79 byte(s)."));
        EXPECT_TRUE(shows(3, 1, "Delete it? (y/N) "));
        EXPECT_EQ(device.tones, (std::vector<ToneRecord>{{3000, 1}}));
        EXPECT_EQ(exists("SHORT.SDF"), !c.deleted);
        EXPECT_EQ(state.first_pass, 1) << "left as it was";
        EXPECT_EQ(state.file_length, 79);
    }
}

TEST_F(FileDialogTest, InputOfEightyBytesIsAccepted) {
    write_file("EDGE.SDF", std::string(80, 'e'));
    device.type("EDGE.SDF\rOUT.1\r");
    dialog();
    expect_hand_over("OUT.1");
    EXPECT_EQ(state.file_length, 80);
}

TEST_F(FileDialogTest, NoOutputNameRestartsFresh) {
    write_file("FILE.SDF", records);
    // The first Enter ends the input name; the second is an empty answer to the output question.
    device.type("FILE.SDF\r\r");
    EXPECT_EQ(dialog(), LoopEntry::FreshRestart);
    EXPECT_TRUE(shows(12, 11, "You must give a Filename to be made to hold your changes."));
    EXPECT_EQ(device.tones, (std::vector<ToneRecord>{{1000, 1}}));
    // Accepting the input is enough to clear the flag, even though no output was named. A short
    // input leaves it at 1.
    EXPECT_EQ(state.first_pass, 0);
}

TEST_F(FileDialogTest, OutputWithoutANumberIsWarnedAboutAndUsed) {
    write_file("FILE.SDF", records);
    const double started = device.clock_;
    device.type("FILE.SDF\rNEW\r");
    dialog();
    // The dialog adds the dot that was not typed, so the name to be used is NEW. with an empty
    // extension.
    expect_hand_over("NEW.");
    EXPECT_TRUE(shows(3, 1, "Please check the Extension: ."));
    EXPECT_EQ(row(4), std::string(80, ' '));
    EXPECT_TRUE(shows(
        5, 1, "It should be 2,3...998,999 to use VORN-SDF's EXTension auto-numbering feature."));
    EXPECT_EQ(device.tones, (std::vector<ToneRecord>{{999, 1}}));
    EXPECT_GE(device.clock_ - started, 2.0) << "two pauses";
    EXPECT_EQ(state.ext_number, 0);
}

TEST_F(FileDialogTest, ExistingOutputEndsWithoutWriting) {
    write_file("FILE.SDF", records);
    write_file("OLD.1", "kept as it is\r\n");
    device.type("FILE.SDF\rOLD.1\r");
    dialog();
    EXPECT_EQ(outcome, Outcome::ProgramEnded);
    EXPECT_EQ(exit_status, status::refused);
    EXPECT_EQ(read_file("OLD.1"), "kept as it is\r\n");
    EXPECT_EQ(open_files.count(), 0u);
    EXPECT_EQ(device.tones, (std::vector<ToneRecord>{{1000, 1}}));
    // From the start of row 3, where the output question left the cursor: two empty rows.
    EXPECT_EQ(row(4), std::string(80, ' '));
    EXPECT_TRUE(shows(5, 1, "You ALREADY HAVE a file: OLD.1 "));
    EXPECT_EQ(row(6), std::string(80, ' '));
    EXPECT_TRUE(shows(7, 1, "All records that would have been changed in: FILE.SDF "));
    EXPECT_TRUE(shows(8, 1, "would have been APPENDED to: OLD.1 "));
    EXPECT_EQ(row(9), std::string(80, ' '));
    EXPECT_TRUE(shows(10, 1, "No Action taken! "));
    EXPECT_EQ(console.cursor_row(), 12);
}

TEST_F(FileDialogTest, AnythingUnderTheOutputNameCountsAsThereAndStaysUntouched) {
    // A link that points nowhere (its target must never be made), a pipe (its probe must not
    // wait for a writer), a folder, a link to a folder.
    write_file("FILE.SDF", records);
    std::filesystem::create_symlink("NOWHERE.SDF", "DANGLING.1");
    // Opening this link reports that nothing is found, just as for a free name, so a plain open
    // cannot tell the two apart. The name must still count as taken.
    std::filesystem::create_symlink("/nonexistent-dir/x", "FAR.1");
    ASSERT_EQ(::mkfifo("PIPE.1", 0644), 0);
    std::filesystem::create_directory("DIR.1");
    std::filesystem::create_directory_symlink("DIR.1", "DIRLINK.1");
    for (const std::string output : {"DANGLING.1", "FAR.1", "PIPE.1", "DIR.1", "DIRLINK.1"}) {
        SCOPED_TRACE(output);
        device.type("FILE.SDF\r" + output + "\r");
        dialog();
        EXPECT_EQ(outcome, Outcome::ProgramEnded);
        // An empty probe shows that the dialog ended by its own refusal and did not hand over.
        EXPECT_FALSE(probe.has_value());
        EXPECT_TRUE(shows(5, 1, "You ALREADY HAVE a file: " + output + " "));
        EXPECT_EQ(open_files.count(), 0u);
    }
    EXPECT_FALSE(exists("NOWHERE.SDF"));
    EXPECT_TRUE(std::filesystem::is_symlink("DANGLING.1"));
    EXPECT_TRUE(std::filesystem::is_fifo("PIPE.1"));
    EXPECT_TRUE(std::filesystem::is_directory("DIR.1"));
}

TEST_F(FileDialogTest, AnInputThatIsNoRegularFileIsRefusedNeverTakenAsShort) {
    // A pipe, a device and a file of the system's own read as 0 bytes; none is offered for
    // deletion, and the pipe is not waited for. The dot of ".." passes for an extension.
    ASSERT_EQ(::mkfifo("PIPE.SDF", 0644), 0);
    for (const std::string input : {"PIPE.SDF", "/dev/../dev/null", "/proc/../proc/self/status"}) {
        SCOPED_TRACE(input);
        device.tones.clear();
        // The y stands ready for a deletion question that must not come; if it did, the file would
        // be at risk and the checks below would notice. Keys left unread are drained at the end of
        // the round, or they would answer the next dialog.
        device.type(input + "\ry\r");
        EXPECT_EQ(dialog(), LoopEntry::FreshRestart);
        EXPECT_TRUE(
            shows(12, 11, "The file to be CUT must be a plain file: it is read more than once."));
        EXPECT_EQ(device.tones, (std::vector<ToneRecord>{{1500, 1}}));
        EXPECT_FALSE(screen_has("Delete it?"));
        EXPECT_EQ(open_files.count(), 0u);
        while (device.keys_left()) device.poll_key();
    }
    EXPECT_TRUE(std::filesystem::is_fifo("PIPE.SDF"));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

TEST_F(FileDialogTest, ALinkToAShortFileIsReportedButNeverOfferedForDeletion) {
    write_file("SHORT.SDF", "tiny\r\n");
    std::filesystem::create_symlink("SHORT.SDF", "LINK.SDF");
    device.type("LINK.SDF\ry\r");
    EXPECT_EQ(dialog(), LoopEntry::FreshRestart);
    EXPECT_TRUE(screen_has("Length of File: LINK.SDF is only 6 byte(s)."));
    EXPECT_FALSE(screen_has("Delete it?"));
    // Neither the link nor its target may go, though a y was waiting in the keys.
    EXPECT_TRUE(std::filesystem::is_symlink("LINK.SDF"));
    EXPECT_EQ(read_file("SHORT.SDF"), "tiny\r\n");
}

TEST_F(FileDialogTest, TheInputItselfAsOutputEndsWithoutWriting) {
    write_file("FILE.SDF", records);
    device.type("FILE.SDF\rFILE.SDF\r");
    dialog();
    EXPECT_EQ(outcome, Outcome::ProgramEnded);
    // The extension SDF is no number, so the warning comes first and pushes the refusal down from
    // row 5 to row 8.
    EXPECT_TRUE(shows(8, 1, "You ALREADY HAVE a file: FILE.SDF "));  // after the warning on SDF
    EXPECT_EQ(read_file("FILE.SDF"), records);
}

TEST_F(FileDialogTest, MissingInputFailsAtItsPlace) {
    device.type("GONE.SDF\r");
    dialog();
    ASSERT_TRUE(probe.has_value());
    EXPECT_EQ(probe->code, code::file_not_found);
    EXPECT_EQ(probe->location, where::dialog_open_input);
    // The name is stored before the file is opened, so it is there even when the open fails.
    EXPECT_EQ(state.input_name, "GONE.SDF");
}

TEST_F(FileDialogTest, AcceptingTheProposalsWalksTheExtensions) {
    write_file("FILE.1", records);
    device.type("FILE.1\rFILE.2\r");  // nothing is proposed on the first pass: name it
    dialog();
    expect_hand_over("FILE.2");
    // Each round takes the last output as input: for n = 3 the input is FILE.2 and the output
    // FILE.3, for n = 4 they are FILE.3 and FILE.4.
    for (int n = 3; n <= 4; ++n) {
        SCOPED_TRACE(n);
        finish_pass();
        device.type("\r\r");
        dialog();
        const std::string input = "FILE." + std::to_string(n - 1);
        // 28 columns of question and the six of a name such as FILE.2 make 34. The row below has
        // the same layout, and its columns 35 to 60 must be blank where the hint stood.
        EXPECT_EQ(at(1, 1, 34), "Enter filename to be CUT  : " + input);
        // The hint was blanked once the answer was in.
        EXPECT_EQ(
            at(2, 1, 60),
            std::string(60, ' ').replace(
                0, 34, "Enter filename to be made : " + input.substr(0, 5) + std::to_string(n)));
        expect_hand_over("FILE." + std::to_string(n));
        EXPECT_EQ(state.input_name, input);
        EXPECT_TRUE(shows(2, 61, "Columns made simple")) << "clear of the blanked hint";
    }
}

TEST_F(FileDialogTest, TheHintNamesTheDefault) {
    write_file("FILE.2", records);
    // Sets by hand what a completed pass leaves, so that loop_back makes FILE.2 the default.
    state.output_name = "FILE.2";
    state.input_prefix = "FILE.";
    state.first_pass = 0;
    ASSERT_EQ(loop_back(editor), LoopEntry::NextPass);
    console.clear_screen();
    outcome = run([&] { file_dialog(editor); });  // no keys: stops at the input question
    EXPECT_EQ(outcome, Outcome::ScriptEnded);
    EXPECT_TRUE(shows(1, 1, "Enter filename to be CUT  : FILE.2"));
    EXPECT_TRUE(shows(2, 1, "{press ENTER to accept answer to be to: FILE.2}"));
    EXPECT_EQ(state.hint_shown, 1);
    // The hint is printed on row 2, yet the cursor must be back on row 1, just after the 28
    // columns of the question, where the answer is typed.
    EXPECT_EQ(console.cursor_row(), 1);
    EXPECT_EQ(console.cursor_col(), 29);
}

TEST_F(FileDialogTest, ProposalsFollowThePrefixOfTheFreshStart) {
    write_file("DATA.SDF", records);
    device.type("DATA.SDF\rNEW.1\r");
    dialog();
    expect_hand_over("NEW.1");
    finish_pass();
    device.type("\r\r");
    dialog();
    // The proposal joins the prefix of the first input, DATA., with the number after NEW.1. The
    // input itself is NEW.1, whose own prefix is not taken up.
    expect_hand_over("DATA.2");
    EXPECT_EQ(state.input_name, "NEW.1");
}

TEST_F(FileDialogTest, AFreshStartOverARealDefaultAcceptsItAndTakesNoPrefix) {
    write_file("FILE.5", records);
    state.input_prefix = "FILE.";
    state.output_name = "FILE.5";
    ASSERT_EQ(loop_back(editor), LoopEntry::NextPass);
    state.first_pass = 1;  // a failure restarted fresh after the pass
    device.type("\r\r");
    dialog();
    // Output FILE.5 became the default input, and its number plus one gives the proposal.
    expect_hand_over("FILE.6");
    EXPECT_EQ(state.input_name, "FILE.5");
    EXPECT_EQ(state.input_prefix, "FILE.");
}

TEST_F(FileDialogTest, NumberingWalksUpTo999AndStopsPastIt) {
    // The proposals of every pass accepted, from FILE.1 on.
    write_file("FILE.1", records);
    device.type("FILE.1\rFILE.2\r");
    dialog();
    expect_hand_over("FILE.2");
    // A single file is renamed along instead of a new one being written in each pass. For n = 3,
    // FILE.1 becomes FILE.2, the input of that round, while FILE.3 is still free.
    for (int n = 3; n <= 999; ++n) {
        files.close_all(where::unknown);
        // The pass wrote FILE.(n-1); the file before it is not needed any more.
        std::filesystem::rename("FILE." + std::to_string(n - 2), state.output_name);
        // Cleared before loop_back, so the count below covers the warning tones of that call.
        device.tones.clear();
        loop_back(editor);
        // Within this loop it is true for n = 999 alone, where the last output was FILE.998; at n
        // = 998 the value is 997 and no tone sounds.
        const bool warned = n - 1 > 997;
        ASSERT_EQ(device.tones.size(), warned ? 2u : 0u) << n;
        device.type("\r\r");
        dialog();
        ASSERT_TRUE(probe.has_value()) << n;
        ASSERT_EQ(state.output_name, "FILE." + std::to_string(n));
    }
    EXPECT_EQ(state.ext_over, 0);

    // After FILE.999 the proposal is FILE.1000, and accepting it ends the program.
    files.close_all(where::unknown);
    // The loop's last rename made FILE.998, while the output name is already FILE.999. This step
    // puts the finished output in place for loop_back.
    std::filesystem::rename("FILE.998", "FILE.999");
    device.tones.clear();
    loop_back(editor);
    EXPECT_EQ(device.tones, (std::vector<ToneRecord>{{3000, 2}, {1000, 2}}));
    device.type("\r\r");
    dialog();
    EXPECT_EQ(outcome, Outcome::ProgramEnded);
    EXPECT_EQ(state.output_name, "FILE.1000");
    EXPECT_EQ(state.ext_over, 1);
    EXPECT_FALSE(exists("FILE.1000"));
}

TEST_F(FileDialogTest, PastTheLastExtensionEnterEndsAndANewNameGoesOn) {
    for (const bool accept : {true, false}) {
        SCOPED_TRACE(accept);
        // The second round may find files still open from the first, so they are closed before
        // FILE.999 is written again.
        files.close_all(where::unknown);
        write_file("FILE.999", records);
        state.input_prefix = "FILE.";
        state.output_name = "FILE.999";
        state.first_pass = 0;
        loop_back(editor);
        // Both scripts accept FILE.999 as input. Then one accepts the proposed FILE.1000 and the
        // other types a name of its own.
        device.type(accept ? "\r\r" : "\rFILE.5\r");
        dialog();
        EXPECT_EQ(state.ext_over, 1);
        if (accept) {
            EXPECT_TRUE(shows(2, 1, "Enter filename to be made : FILE.1000"));
            EXPECT_EQ(outcome, Outcome::ProgramEnded);
            EXPECT_EQ(exit_status, status::refused);
            EXPECT_EQ(open_files.count(), 0u);
            // The message fills one whole row and runs on into the next, leaving the cursor two
            // rows below its start. Counting back from the cursor avoids a fixed row number.
            const int r = console.cursor_row() - 2;
            EXPECT_EQ(row(r),
                      "...ending VORN-SDF until you invent new extensions to use.  You may "
                      "want to     ");
            const std::string rest =
                "RENAME some of them to ALPHABET extensions, such as .AAA, or .BBB";
            EXPECT_EQ(at(r + 1, 1, rest.size() + 1), rest + " ");
            EXPECT_FALSE(exists("FILE.1000"));
        } else {
            expect_hand_over("FILE.5");
            // The first message went to row 3 (the blanked hint had left the cursor at
            // column 61 of row 2), where the advice on extensions is written over its start.
            EXPECT_TRUE(shows(3, 1, "(Use a number for the EXT)  nsion for you greater than 999."));
            EXPECT_TRUE(shows(4, 1, "You must supply new name to use "));
        }
    }
}

TEST_F(FileDialogTest, CodePageNamesReachTheirFiles) {
    // On disk the accented letter is the two UTF-8 bytes C3 A9, while the typed name holds the
    // single code-page byte 82. The literals are split because the e that follows is a hex digit
    // and would be read as part of the escape.
    write_file(
        "donn\xC3\xA9"
        "es.sdf",
        records);
    device.type(
        "donn\x82"
        "es.sdf\rr\x82sultat.1\r");
    dialog();
    expect_hand_over("r\x82sultat.1");
    // The state and the screen keep the code-page form; the change to UTF-8 shows in the file
    // access alone.
    EXPECT_EQ(state.input_name,
              "donn\x82"
              "es.sdf");
    EXPECT_EQ(state.file_length, 400);
    EXPECT_TRUE(shows(1, 29,
                      "donn\x82"
                      "es.sdf"));

    // An existing output is found by its code-page name too.
    files.close_all(where::unknown);
    write_file("r\xC3\xA9sultat.1", "old\r\n");
    // Back to a first pass, so both names are typed in full again. This time the output exists on
    // disk under its UTF-8 name and must be refused.
    state.first_pass = 1;
    device.type(
        "donn\x82"
        "es.sdf\rr\x82sultat.1\r");
    dialog();
    EXPECT_EQ(outcome, Outcome::ProgramEnded);
    EXPECT_TRUE(shows(5, 1, "You ALREADY HAVE a file: r\x82sultat.1 "));
    EXPECT_EQ(read_file("r\xC3\xA9sultat.1"), "old\r\n");
}

TEST_F(FileDialogTest, NamesMatchWhateverTheirCase) {
    write_file("parts.sdf", records);
    device.type("PARTS.SDF\rout.1\r");
    dialog();
    expect_hand_over("out.1");
    // The prefix keeps the case that was typed, not that of the file found on disk.
    EXPECT_EQ(state.input_prefix, "PARTS.");
}

}  // namespace
}  // namespace vorn::testing
