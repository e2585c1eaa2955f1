// The operation menu and the questions of every operation, on the scripted console: what is
// asked, what is stored, and every refusal with its message, tones and way out.

#include "editor/menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/viewer.h"
#include "support/editor_fixture.h"

namespace vorn::testing {
namespace {

// The text is 73 characters long, so the quotes of the empty answer field stand at columns 74 and
// 75 of the row.
const std::string kMenu =
    "Delete, Move, Left/Right Pad, Filter, Change, Insert, and Quit.  Select: ";

// Holds what every menu test starts from: an input of three records, of which the first is 10
// bytes and the second 20. The limits checked below, such as a last allowed byte of 10, come from
// that first record.
class MenuTest : public EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        // Record 1 on show is 10 bytes long; record 2 is 20.
        const std::string bytes = "ABCDEFGHIJ\r\nABCDEFGHIJKLMNOPQRST\r\nABCDEFGHIJ\r\n";
        write_file("IN.1", bytes);
        state.input_name = "IN.1";
        state.output_name = "OUT.2";
        // The length counts the line ends too: 12 + 22 + 12 = 46 bytes.
        state.file_length = static_cast<Number>(bytes.size());
    }
    // The viewer start, which draws record 1 and runs the menu on row 9, with these keys.
    Outcome pass(std::string_view keys) {
        // The keys are queued before the run starts, so a run that asks for more than they answer
        // stops with ScriptEnded and leaves the open question on the screen. Keys pressed by a
        // test before it calls this come first.
        device.type(keys);
        // The assignment happens only if start_viewer returns. When the program ends or the keys
        // run out, entry still holds Start.
        return run([&] { entry = start_viewer(editor); });
    }
    bool reversed(int r, int c) const { return cell(r, c).fg == 1 && cell(r, c).bg == 15; }
    // Gives the braced list a type, since a bare list cannot be an operand of the comparison
    // inside EXPECT_EQ.
    std::vector<ToneRecord> tones(std::initializer_list<ToneRecord> list) { return list; }

    LoopEntry entry = LoopEntry::Start;
};

TEST_F(MenuTest, MenuLineWithItsInitialsReversed) {
    // Values left over from an earlier pass, set so that the checks at the end show the menu
    // clearing them before any choice is made.
    state.changed_count = 4;
    state.operation = OperationKind::Change;
    EXPECT_EQ(pass(""), Outcome::ScriptEnded);
    EXPECT_EQ(row(9).substr(0, 75), kMenu + "\"\"");
    for (std::size_t i = 0; i < kMenu.size(); ++i) {
        const char c = kMenu[i];
        // An initial is one of the choice letters at the start of a word. The R of Right counts
        // because a slash stands before it, while the P of Pad and the S of Select are not choices
        // and must stay plain.
        const bool initial = std::string("DMLRFCIQ").find(c) != std::string::npos &&
                             (i == 0 || kMenu[i - 1] == ' ' || kMenu[i - 1] == '/');
        // The index counts from 0 and screen columns from 1, so the R at index 19 is looked up in
        // column 20.
        EXPECT_EQ(reversed(9, static_cast<int>(i) + 1), initial) << "column " << i + 1;
    }
    EXPECT_EQ(state.changed_count, 0);
    EXPECT_EQ(state.operation, OperationKind::None);
}

struct ChoiceCase {
    std::string keys;
    OperationKind operation;
    std::string question;  // the start of row 10
};

class MenuChoice : public MenuTest, public ::testing::WithParamInterface<ChoiceCase> {};

// The keys stop right after the choice, so the run ends while the first question of the operation
// waits on row 10. Only the start of the row is compared.
TEST_P(MenuChoice, ChoiceInEitherCaseLeadsToItsFirstQuestion) {
    const ChoiceCase& c = GetParam();
    EXPECT_EQ(pass(c.keys), Outcome::ScriptEnded);
    EXPECT_EQ(state.operation, c.operation);
    EXPECT_EQ(row(10).substr(0, c.question.size()), c.question);
}

// Left and Right Pad open with the same question, so for them it is the stored operation that
// tells the two choices apart.
INSTANTIATE_TEST_SUITE_P(
    Letters, MenuChoice,
    ::testing::Values(
        ChoiceCase{"d\r", OperationKind::Delete, "Where to start the Delete? (Include the byte) "},
        ChoiceCase{"D\r", OperationKind::Delete, "Where to start the Delete? (Include the byte) "},
        ChoiceCase{"i\r", OperationKind::Insert, "Where to start the INSERT, AFTER what byte? "},
        ChoiceCase{"M\r", OperationKind::Move,
                   "Tell me WHAT to Move?  What byte to begin the Cut (Including Byte) ? "},
        ChoiceCase{"l\r", OperationKind::LeftPad, "Will you be Adding just Spaces? (y/n) ? "},
        ChoiceCase{"r\r", OperationKind::RightPad, "Will you be Adding just Spaces? (y/n) ? "},
        ChoiceCase{"c\r", OperationKind::Change, "Look for what Data? (or LOOKUP filename) \"\""}));

TEST_F(MenuTest, DeleteNamesItselfInTheStartQuestion) {
    // A stale name that the choice must replace, because the question text is shared and takes the
    // name of the operation from the state.
    state.op_name = "old";
    EXPECT_EQ(pass("d\r"), Outcome::ScriptEnded);
    EXPECT_EQ(state.op_name, "Delete");
}

class MenuQuit : public MenuTest, public ::testing::WithParamInterface<std::string> {};

// Leaving from the menu is a normal end: status 0, no output file left behind and every file
// closed. The blank rows 10 and 12 fix the spacing of the two messages.
TEST_P(MenuQuit, QuitRemovesTheOutputAndEnds) {
    EXPECT_EQ(pass(GetParam()), Outcome::ProgramEnded);
    EXPECT_EQ(exit_status, 0);
    EXPECT_FALSE(exists("OUT.2"));
    EXPECT_EQ(row(10), std::string(80, ' '));
    EXPECT_EQ(row(11).substr(0, 22), "\"OUT.2\" was not made. ");
    EXPECT_EQ(row(12), std::string(80, ' '));
    EXPECT_EQ(row(13).substr(0, 10), "ended.... ");
    EXPECT_EQ(open_files.count(), 0u);
}

// An empty answer quits just as Q does, and Esc does so without an ENTER after it.
INSTANTIATE_TEST_SUITE_P(Answers, MenuQuit, ::testing::Values("q\r", "Q\r", "\r", "\x1b"));

// Unlike Quit, an unknown letter does not end the program. The viewer start returns Restart, after
// the output is removed and the files are closed, so that the caller can begin again.
TEST_F(MenuTest, ChoiceThatNamesNoOperationRestarts) {
    EXPECT_EQ(pass("x\r"), Outcome::Returned);
    EXPECT_EQ(entry, LoopEntry::Restart);
    EXPECT_EQ(row(10).substr(0, 36), "You must select something to do.... ");
    EXPECT_FALSE(exists("OUT.2"));
    EXPECT_EQ(device.tones, tones({{3000, 2}}));
    EXPECT_EQ(open_files.count(), 0u);
}

TEST_F(MenuTest, AltFInTheMenuIsNoChoice) {
    // Queued ahead of the ENTER that pass() types, so the key arrives while the menu answer is
    // still empty.
    device.press_ext(scan::alt_f);
    EXPECT_EQ(pass("\r"), Outcome::Returned);
    // Too long for the rest of the menu row: the answer is drawn on the row below.
    EXPECT_EQ(at(9, 74, 7), "\"      ");
    EXPECT_EQ(at(10, 1, 12), "VORNLOOK.UP\"");
    EXPECT_EQ(entry, LoopEntry::Restart);
}

TEST_F(MenuTest, RejectWithTheOutputAlreadyGoneDeletesNothing) {
    files.close_all(1);
    // This form of remove returns false for a missing file instead of throwing, so the test
    // reaches the call below either way. What it checks is that the rejection itself copes with
    // having no file to delete.
    std::filesystem::remove("OUT.2");
    EXPECT_EQ(reject_choice(editor), LoopEntry::Restart);
}

struct NoStartCase {
    std::string keys;
};

class MenuNoStart : public MenuTest, public ::testing::WithParamInterface<std::string> {};

// A start byte of zero is treated as a decision to stop, not as an error: the status is done and
// the output is removed. Compare the bad move target below, which gives the status refused and
// keeps the file.
TEST_P(MenuNoStart, StartByteZeroRemovesTheOutputAndEnds) {
    EXPECT_EQ(pass(GetParam()), Outcome::ProgramEnded);
    EXPECT_EQ(exit_status, status::done);  // the user's way out
    EXPECT_FALSE(exists("OUT.2"));
    EXPECT_EQ(row(11).substr(0, 55), "No operation will be done.  No starting BYTE was given ");
}

// The Insert case answers with ENTER alone, which shows that an empty answer counts as zero.
INSTANTIATE_TEST_SUITE_P(Operations, MenuNoStart, ::testing::Values("d\r0\r", "i\r\r", "m\r0\r"));

// The number is read from the front of the answer, so "3abc" counts as 3 while the row keeps what
// was typed. Cutting 3 bytes from byte 5 removes EFG, and ABCDEFGHIJ becomes ABCDHIJ in the
// output.
TEST_F(MenuTest, DeleteCountQuestionAndItsNumber) {
    EXPECT_EQ(pass("d\r5\r3abc\r"), Outcome::ScriptEnded);  // the completion waits for ENTER
    EXPECT_EQ(row(10).substr(0, 48), "Where to start the Delete? (Include the byte) 5 ");
    EXPECT_EQ(row(11).substr(0, 51), "How many bytes, including byte 5 ,to CUT out? 3abc ");
    EXPECT_EQ(state.start_byte, 5);
    EXPECT_EQ(state.delete_count, 3);
    EXPECT_EQ(read_file("OUT.2"), "ABCDHIJ\r\nABCDHIJKLMNOPQRST\r\nABCDHIJ\r\n");
}

// An answer without leading digits reads as 0, and a count of 0 skips the rewriting. The output
// file is still there but stays empty.
TEST_F(MenuTest, DeleteCountThatIsNoNumberRewritesNothing) {
    EXPECT_EQ(pass("d\r5\rabc\r"), Outcome::ScriptEnded);
    EXPECT_EQ(state.delete_count, 0);
    EXPECT_EQ(state.done_count, 0);
    EXPECT_TRUE(exists("OUT.2"));
    EXPECT_EQ(read_file("OUT.2"), "");
}

// Blanks before the answer and the whole word in place of its letter are both accepted as yes. The
// fill text then becomes as many spaces as the number says.
TEST_F(MenuTest, SpacesAnsweredYesTakesTheirNumber) {
    EXPECT_EQ(pass("l\r  yes\r3\r"), Outcome::ScriptEnded);
    EXPECT_EQ(state.operation, OperationKind::LeftPad);
    EXPECT_EQ(state.spaces_count, 3);
    EXPECT_EQ(state.fill_text, "   ");
    EXPECT_EQ(row(11).substr(0, 32), "How many spaces are needed ? 3  ");
}

// The stored count keeps its fraction, and only the length of the fill is rounded. A tie goes to
// the even number, so 2.5 gives two spaces, not three.
TEST_F(MenuTest, SpacesNumberIsRoundedForTheFill) {
    EXPECT_EQ(pass("r\rY\r2.5\r"), Outcome::ScriptEnded);
    EXPECT_EQ(state.spaces_count, 2.5f);
    EXPECT_EQ(state.fill_text, "  ");
}

TEST_F(MenuTest, NoSpacesMeansNothingRewritten) {
    EXPECT_EQ(pass("l\ry\r0\r"), Outcome::ScriptEnded);
    EXPECT_EQ(state.spaces_count, 0);
    EXPECT_EQ(read_file("OUT.2"), "");
    EXPECT_EQ(state.done_count, 0);
}

// With No, the typed text becomes the fill as it stands, mixed case and inner blank included, and
// the count of spaces remains 0.
TEST_F(MenuTest, SpacesAnsweredNoAsksForTheText) {
    EXPECT_EQ(pass("i\r3\rNo\rxY z\r"), Outcome::ScriptEnded);
    EXPECT_EQ(state.fill_text, "xY z");
    EXPECT_EQ(row(12).substr(0, 48), "What to put there? (use UPPER/Lower case) \"xY z\"");
    EXPECT_EQ(state.spaces_count, 0);
}

// Two answers are refused here, the word "maybe" and an empty one. Each refusal takes a row of its
// own and the question is put again below it, which is why the messages stand on rows 11 and 13
// and the next question on row 15. Each also sounds its own pair of tones.
TEST_F(MenuTest, SpacesAnswerOtherThanYesOrNoIsAskedAgain) {
    EXPECT_EQ(pass("r\rmaybe\r\ry\r"), Outcome::ScriptEnded);
    EXPECT_EQ(row(11).substr(0, 32), "Please Answer it as 'Y' or 'N'  ");
    EXPECT_EQ(row(13).substr(0, 32), "Please Answer it as 'Y' or 'N'  ");
    EXPECT_EQ(row(15).substr(0, 27), "How many spaces are needed ");
    EXPECT_EQ(device.tones, tones({{2000, 1}, {200, 1}, {2000, 1}, {200, 1}}));
}

// Esc drops the text typed so far and takes the same way out as an unknown menu choice: output
// removed, the same tone, and a restart.
TEST_F(MenuTest, EscInTheFillTextAbandonsThePass) {
    EXPECT_EQ(pass("r\rn\rab\x1b"), Outcome::Returned);
    EXPECT_EQ(entry, LoopEntry::Restart);
    EXPECT_FALSE(exists("OUT.2"));
    EXPECT_EQ(device.tones, tones({{3000, 2}}));
}

// One set of answers to the Move questions (first byte, count, side, target byte) with the values
// that must then stand in the state.
struct MoveCase {
    std::string keys;  // after the M choice
    Number move_left, target, to_front, to_end, direction;
};

class MenuMove : public MenuTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MenuMove, AnswersAreStoredForTheEngine) {
    const MoveCase& c = GetParam();
    // The last case below expects 0, so it passes only if the choice clears this value instead of
    // leaving it when no direction applies.
    state.move_direction = 7;  // a value left by an earlier pass
    EXPECT_EQ(pass("m\r" + c.keys), Outcome::ScriptEnded);
    EXPECT_EQ(state.move_left, c.move_left);
    EXPECT_EQ(state.target_byte, c.target);
    EXPECT_EQ(state.move_to_front, c.to_front);
    EXPECT_EQ(state.move_to_end, c.to_end);
    EXPECT_EQ(state.move_direction, c.direction);
}

// The shown record has 10 bytes. Any side other than L, an empty answer included, means right.
// Direction is 2 for a target after the cut, 1 for one before it and 0 when the target is the cut
// byte itself. Left of byte 1 sets to_front and right of byte 10 sets to_end, but left of byte 10
// sets neither.
INSTANTIATE_TEST_SUITE_P(Sides, MenuMove,
                         ::testing::Values(MoveCase{"2\r2\rR\r7\r", 0, 7, 0, 0, 2},
                                           MoveCase{"2\r2\rx\r7\r", 0, 7, 0, 0, 2},
                                           MoveCase{"2\r2\r\r7\r", 0, 7, 0, 0, 2},
                                           MoveCase{"2\r2\rL\r7\r", 1, 7, 0, 0, 2},
                                           MoveCase{"7\r2\rr\r3\r", 0, 3, 0, 0, 1},
                                           MoveCase{"4\r3\rl\r1\r", 1, 1, 1, 0, 1},
                                           MoveCase{"4\r3\rr\r10\r", 0, 10, 0, 1, 2},
                                           MoveCase{"4\r3\rl\r10\r", 1, 10, 0, 0, 2},
                                           MoveCase{"4\r1\rr\r4\r", 0, 4, 0, 0, 0}));

// Two bytes from byte 2 are BC, and they go to the right of byte 7, the G, so ABCDEFGHIJ becomes
// ADEFGBCHIJ. Target positions count in the record as it was before the cut.
TEST_F(MenuTest, MoveQuestionsAsTheyStand) {
    EXPECT_EQ(pass("m\r2\r2\rr\r7\r"), Outcome::ScriptEnded);
    EXPECT_EQ(row(10).substr(0, 71),
              "Tell me WHAT to Move?  What byte to begin the Cut (Including Byte) ? 2 ");
    EXPECT_EQ(row(11).substr(0, 65),
              "How many bytes to cut and Move? (must be greater than zero) : 2  ");
    // The whole row is compared here: 73 characters of question, the answer and six blanks fill
    // the 80 columns.
    EXPECT_EQ(row(12),
              "Move them to the <-LEFT of a byte OR to the RIGHT-> of a byte? (L/R) : ? r" +
                  std::string(6, ' '));
    EXPECT_EQ(row(13).substr(0, 45), "To the RIGHT> of what byte# (position) >? 7  ");
    EXPECT_EQ(read_file("OUT.2"), "ADEFGBCHIJ\r\nADEFGBCHIJKLMNOPQRST\r\nADEFGBCHIJ\r\n");
}

class MenuBadTarget : public MenuTest, public ::testing::WithParamInterface<std::string> {};

// The target must lie from 1 to the length of the record on show, here 10. A bad one ends the
// program with the status refused, one beep and all files closed, but leaves the output in place.
TEST_P(MenuBadTarget, TargetOutsideTheShownRecordEndsKeepingTheOutput) {
    EXPECT_EQ(pass("m\r2\r2\r" + GetParam()), Outcome::ProgramEnded);
    EXPECT_EQ(row(14).substr(0, 34), "BAD answer... Ending operation... ");
    EXPECT_EQ(exit_status, status::refused);
    EXPECT_EQ(device.beeps(), 1u);
    EXPECT_TRUE(exists("OUT.2"));
    EXPECT_EQ(open_files.count(), 0u);
}

// The fraction is not rounded away before the check, so 10.5 is beyond byte 10.
INSTANTIATE_TEST_SUITE_P(Targets, MenuBadTarget,
                         ::testing::Values("l\r0\r", "r\r11\r", "r\r-1\r", "l\r10.5\r"));

// The limit is one whole byte, so 0.5 is refused although it is greater than zero.
TEST_F(MenuTest, MoveCountBelowOneEndsKeepingTheOutput) {
    EXPECT_EQ(pass("m\r2\r0.5\r"), Outcome::ProgramEnded);
    EXPECT_EQ(row(12).substr(0, 21), "No bytes to Move.... ");
    EXPECT_EQ(exit_status, status::refused);
    EXPECT_TRUE(exists("OUT.2"));
}

// The target 15 fits record 2 but would be refused against the 10 bytes of record 1, so success
// here proves that the length is taken when the check runs and not when the pass starts.
TEST_F(MenuTest, ChecksUseTheRecordOnShowWhenTheyAreMade) {
    device.press_ext(scan::down);  // record 2, 20 bytes, while the menu answer is typed
    EXPECT_EQ(pass("m\r2\r2\rr\r15\r"), Outcome::ScriptEnded);
    EXPECT_EQ(state.record_size, 20);
    EXPECT_EQ(state.target_byte, 15);
}

// Position 6 with five bytes ends at 6 + 5 - 1 = 10, the last byte of the record, so this is the
// furthest right the field can begin. The data length is also the length required of the
// replacement.
TEST_F(MenuTest, ChangeOfOneValueAsksDataPositionAndReplacement) {
    EXPECT_EQ(pass("c\rDEFGH\r6\rxxxxx\r"), Outcome::ScriptEnded);
    EXPECT_EQ(row(10).substr(0, 48), "Look for what Data? (or LOOKUP filename) \"DEFGH\"");
    EXPECT_EQ(row(11).substr(0, 44), std::string(16, ' ') + "that begins at position = 6 ");
    EXPECT_EQ(row(12).substr(0, 38), "Change to what DATA? (@-F,^-F) \"xxxxx\"");
    EXPECT_EQ(state.search_data, "DEFGH");
    EXPECT_EQ(state.search_length, 5);
    EXPECT_EQ(state.start_position, 6);
    EXPECT_EQ(state.end_position, 10);
    EXPECT_EQ(state.new_data, "xxxxx");
    EXPECT_EQ(state.use_lookup, 0);
    EXPECT_EQ(state.edit_required_length, 5);
}

// ENTER after "xy" is refused because two characters are not three, and the field keeps them. The
// z then completes the text, the w is refused as a fourth character, and the second ENTER is
// accepted.
TEST_F(MenuTest, ChangeReplacementMustBeAsLongAsTheData) {
    EXPECT_EQ(pass("c\rABC\r1\rxy\rzw\r"), Outcome::ScriptEnded);
    EXPECT_EQ(state.new_data, "xyz");
    // The wrong length, the character beyond it, then the engine's end-of-run tone.
    EXPECT_EQ(device.tones, tones({{1000, 1}, {100, 1}, {2000, 1}}));
}

// The field would end at 8 + 5 - 1 = 12, beyond byte 10. The check comes after the replacement is
// typed, and this refusal removes the output.
TEST_F(MenuTest, ChangeFieldEndingBeyondTheShownRecordIsRefused) {
    EXPECT_EQ(pass("c\rDEFGH\r8\rxxxxx\r"), Outcome::ProgramEnded);
    // The refusal is written from column 1 of the replacement's row, where the field ended.
    EXPECT_EQ(row(12).substr(0, 40), "You cannot change what is not there.... ");
    EXPECT_EQ(row(14).substr(0, 22), "\"OUT.2\" was not made. ");
    EXPECT_EQ(row(16).substr(0, 10), "ended.... ");
    EXPECT_FALSE(exists("OUT.2"));
}

// The program ends before it asks for a replacement, and in contrast to the case above the output
// stays.
TEST_F(MenuTest, ChangePositionZeroEndsKeepingTheOutput) {
    EXPECT_EQ(pass("c\rABC\r0\r"), Outcome::ProgramEnded);
    EXPECT_EQ(row(12).substr(0, 10), "ended.... ");
    EXPECT_TRUE(exists("OUT.2"));
}

TEST_F(MenuTest, ChangeWithTheSameTextTwiceLoadsThatLookupFile) {
    // Any position but 0, even one beyond the record: the check is for one value only.
    try {
        // The key \x06 in the replacement field supplies the search text again. Equal texts mean
        // the name of a LOOKUP file, and because none exists here, the failure to open it shows
        // that this path was taken.
        pass("c\rNOSUCH.UP\r99\r\x06\r");
        // FAIL returns from the test, so the checks after the catch run only when the expected
        // failure was thrown.
        FAIL() << "the LOOKUP file was not opened";
    } catch (const RunFailure& failure) {
        EXPECT_EQ(failure.code, code::file_not_found);
        EXPECT_EQ(failure.location, where::lookup_open);
    }
    EXPECT_EQ(state.new_data, "NOSUCH.UP");
    EXPECT_EQ(state.start_position, 99);
}

class MenuChangeEsc : public MenuTest, public ::testing::WithParamInterface<std::string> {};

// Esc works alike in the first answer and in the last one. The operation in the state changes from
// Change to Escape, and the output is removed.
TEST_P(MenuChangeEsc, EscInAChangeAnswerRejectsTheChoice) {
    EXPECT_EQ(pass(GetParam()), Outcome::Returned);
    EXPECT_EQ(entry, LoopEntry::Restart);
    EXPECT_EQ(state.operation, OperationKind::Escape);
    EXPECT_FALSE(exists("OUT.2"));
    EXPECT_EQ(device.tones, tones({{3000, 2}}));
}

INSTANTIATE_TEST_SUITE_P(Answers, MenuChangeEsc, ::testing::Values("c\rAB\x1b", "c\rAB\r3\rx\x1b"));

}  // namespace
}  // namespace vorn::testing
