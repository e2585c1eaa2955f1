/*
 * Checks how a command line is prepared and turned into switch settings, and how reading it can
 * end early. Most tests are tables of lines passed to run(), which turns each ending into an
 * Outcome, or to settings_of(), which also fails the test when no settings come back. The tests of
 * the cursor and of the typed spellings call read_switches() directly, since they need the console
 * itself or the extra argument.
 */
#include "foundation/switches.h"

#include <gtest/gtest.h>

#include <optional>

#include "foundation/console.h"
#include "foundation/failure.h"
#include "support/screen_text.h"
#include "support/scripted_device.h"

using namespace vorn;

namespace {

// A run sets one of the first three members: settings when reading succeeds, failure for a
// RunFailure, ended for a ProgramEnd. The first row is filled in whichever way it went.
struct Outcome {
    std::optional<SwitchSettings> settings;
    std::optional<RunFailure> failure;
    bool ended = false;
    std::string row1;  // what the console shows on its first row
};

// Each call has a fresh device and console, so no message carries over from an earlier line. The
// script holds no keys, and a ScriptEnded from an unbounded wait is not caught here, so it would
// fail the test.
Outcome run(std::string_view line, bool monochrome = false) {
    ScriptedDevice device;
    Console console(device);
    Outcome result;
    try {
        result.settings = read_switches(line, monochrome, console);
    } catch (const RunFailure& failure) {
        result.failure = failure;
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.exit_status, vorn::status::refused);  // the size message is a refusal
        result.ended = true;
    }
    result.row1 = row_text(console.screen(), 1);
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
    // erased and an empty string remains.
    result.row1.erase(result.row1.find_last_not_of(' ') + 1);
    return result;
}

SwitchSettings settings_of(std::string_view line) {
    Outcome result = run(line);
    if (!result.settings) {
        // ADD_FAILURE does not stop the test, so default settings go back and the caller's own
        // expectations may fail as well.
        ADD_FAILURE() << "no settings for " << line;
        return {};
    }
    return *result.settings;
}

}  // namespace

TEST(PrepareCommandLine, JoinsTrimsAndCapitalises) {
    struct Row {
        std::vector<std::string> arguments;
        std::string line;
    };
    // Arguments are joined with one blank and blanks at the front are dropped. The two UTF-8 bytes
    // of é become the single byte 82 hex and stay lower case, while the three bytes of the euro
    // sign become one question mark.
    const Row rows[] = {
        {{}, ""},
        {{"   "}, ""},
        {{"x.sdf", "/t"}, "X.SDF /T"},
        {{"  a.sdf", "b.sdf", "/g  "}, "A.SDF B.SDF /G  "},  // trailing blanks remain
        {{"", "a"}, "A"},
        {{"café.sdf", "/t"}, "CAF\x82.SDF /T"},  // only a to z change case
        {{"\xE2\x82\xAC.sdf"}, "?.SDF"},         // no code-page form
    };
    for (const Row& row : rows) EXPECT_EQ(prepare_command_line(row.arguments), row.line);
}

TEST(ReadSwitches, EmptyLineGivesTheDefaults) {
    for (const char* line : {"", "   "}) {
        const SwitchSettings s = settings_of(line);
        EXPECT_EQ(s.tool, BatchTool::None);
        EXPECT_EQ(s.pause_seconds, 2);
        EXPECT_EQ(s.lookup_capacity, 25);
        EXPECT_EQ(s.fg_color, 15);
        EXPECT_EQ(s.bg_color, 1);
        EXPECT_EQ(s.pad_code, 32);
    }
    // /S5 sets no colour, so the monochrome defaults, 7 on 0, apply to it just as they do to an
    // empty line.
    for (const char* line : {"", "A.SDF /S5"}) {
        const Outcome mono = run(line, true);
        ASSERT_TRUE(mono.settings);
        EXPECT_EQ(mono.settings->fg_color, 7);
        EXPECT_EQ(mono.settings->bg_color, 0);
    }
}

// The program reads the switches before it knows the console and settles the colours the
// switches leave open when the editor starts: the same colours as read for that console.
TEST(ReadSwitches, ColoursSettledLaterAreThoseReadForTheConsole) {
    // The lines leave open both colours, one or neither. The last has /W inside its path, which
    // counts as a switch text like any other.
    for (const char* line : {"", "A.SDF /S5", "A.SDF /W14", "A.SDF /B3", "A.SDF /B /W12",
                             "A.SDF /T", "C:/DATA/WORK.SDF /T"}) {
        for (const bool monochrome : {false, true}) {
            const Outcome direct = run(line, monochrome);
            Outcome later = run(line, false);
            // Both readings must agree on whether there are settings at all; skipping the rest
            // then keeps an empty optional from being dereferenced.
            if (!direct.settings || !later.settings) {
                EXPECT_EQ(direct.settings.has_value(), later.settings.has_value()) << line;
                continue;
            }
            editor_colors(*later.settings, monochrome);
            EXPECT_EQ(later.settings->fg_color, direct.settings->fg_color) << line << monochrome;
            EXPECT_EQ(later.settings->bg_color, direct.settings->bg_color) << line << monochrome;
        }
    }
}

TEST(ReadSwitches, NumbersLimitsAndFallbacks) {
    // The values index the fields array in the loop below, so the two orders must match.
    enum Field { Pause, Fg, Bg, Pad, Column, Capacity };
    struct Row {
        const char* line;
        Field field;
        float value;
    };
    // Values out of range are treated differently by switch. A pause beyond 0 to 10 falls back to
    // 2, a pad code to 32 and a capacity to 25, but a column is moved to the nearest limit, 600 to
    // 512 and -7 to 1, and colours are taken as they are. Fractions are dropped for pad, column
    // and capacity, yet a pad of -0.5 is refused rather than taken as 0.
    const Row rows[] = {
        {"A.SDF /S", Pause, 0},
        {"A.SDF /S5", Pause, 5},
        {"A.SDF /S10", Pause, 10},
        {"A.SDF /S10.5", Pause, 2},
        {"A.SDF /S-1", Pause, 2},
        {"A.SDF /S0.25", Pause, 0.25f},
        {"A.SDF /S3 2ND.SDF", Pause, 2},  // the blank is skipped: 32
        {"A.SDF /S /W14", Pause, 0},
        {"A.SDF /W14", Fg, 14},
        {"A.SDF /W99", Fg, 99},
        {"A.SDF /B-4", Bg, -4},
        {"A.SDF /P", Pad, 0},
        {"A.SDF /P65.9", Pad, 65},
        {"A.SDF /P255", Pad, 255},
        {"A.SDF /P300", Pad, 32},
        {"A.SDF /P-1", Pad, 32},
        {"A.SDF /P-0.5", Pad, 32},
        {"A.SDF /P&H41", Pad, 65},
        {"A.SDF /H", Column, 1},
        {"A.SDF /H10", Column, 10},
        {"A.SDF /H600", Column, 512},
        {"A.SDF /H0", Column, 1},
        {"A.SDF /H-7", Column, 1},
        {"A.SDF /H7.9", Column, 7},
        {"A.SDF /DIM", Capacity, 0},
        {"A.SDF /DIM1000", Capacity, 1000},
        {"A.SDF /DIM1001", Capacity, 25},
        {"A.SDF /DIM-1", Capacity, 25},
        {"A.SDF /DIM40.5", Capacity, 40},
        {"/DIM7", Capacity, 7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        const SwitchSettings s = settings_of(row.line);
        const Number fields[] = {s.pause_seconds, s.fg_color,     s.bg_color,
                                 s.pad_code,      s.split_column, s.lookup_capacity};
        EXPECT_EQ(fields[row.field], row.value);
    }
}

TEST(ReadSwitches, ChoiceOfTheTool) {
    struct Row {
        const char* line;
        BatchTool tool;
        const char* first_name;
        const char* second_name;
    };
    // Split and glue win over the size test, and the size test wins over the size fix, whatever
    // the order of the switches. With /G present the second word is read as the second name even
    // when it is a switch, hence /H10 beside Split. When no tool is chosen both names stay empty.
    const Row rows[] = {
        {"X.SDF /T", BatchTool::SizeTest, "X.SDF", ""},
        {"X.SDF /F80", BatchTool::SizeFix, "X.SDF", ""},
        {"X.SDF /F80 /T", BatchTool::SizeTest, "X.SDF", ""},
        {"X.SDF /T /F80", BatchTool::SizeTest, "X.SDF", ""},
        {"X.SDF/T", BatchTool::None, "", ""},  // no blank: the batch switches are cleared
        {"X.SDF/H10/G", BatchTool::None, "", ""},
        {"A.SDF /H10 /G", BatchTool::Split, "A.SDF", "/H10"},
        {"A.SDF /H10 /T", BatchTool::Split, "A.SDF", ""},
        {"A.SDF B.SDF /G", BatchTool::Glue, "A.SDF", "B.SDF"},
        {"A.SDF  B.SDF /G", BatchTool::Glue, "A.SDF", "B.SDF"},
        {"A.SDF BC /G", BatchTool::Glue, "A.SDF", "BC"},
        {"A.SDF B.SDF /G /T", BatchTool::Glue, "A.SDF", "B.SDF"},
        {"A.SDF /S5 /W14 /B1", BatchTool::None, "", ""},
        {"A.SDF", BatchTool::None, "", ""},
        {"A.SDF /P40 /DIM9", BatchTool::None, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        const SwitchSettings s = settings_of(row.line);
        EXPECT_EQ(s.tool, row.tool);
        EXPECT_EQ(s.command_line, row.line);
        EXPECT_EQ(s.first_name, row.first_name);
        EXPECT_EQ(s.second_name, row.second_name);
    }
    const SwitchSettings s = settings_of("A.SDF /S5 /W14 /B1");
    EXPECT_EQ(s.pause_seconds, 5);
    EXPECT_EQ(s.fg_color, 14);
    EXPECT_EQ(s.bg_color, 1);
    // The size test wins by leaving the fix flag off, but the size given with /F is still kept.
    const SwitchSettings fix = settings_of("X.SDF /F80 /T");
    EXPECT_TRUE(fix.size_test);
    EXPECT_FALSE(fix.size_fix);
    EXPECT_EQ(fix.fix_size, 80);
}

TEST(ReadSwitches, SizeOutOfRangeIsRefusedAndEndsTheProgram) {
    struct Row {
        const char* line;
        const char* message;
    };
    // A positive size is printed with a blank before it and a negative one with its minus sign
    // there, hence "of-3"; .5 has no leading zero. The size is checked even when another tool
    // would win, as in /T /F0, and even without a blank before the switch. In the last line /FILE
    // reads as /F with no number, so the size is 0.
    const Row rows[] = {
        {"X.SDF /F", "The record SIZE of 0 CANNOT be used."},
        {"X.SDF /F0", "The record SIZE of 0 CANNOT be used."},
        {"X.SDF /F0.5", "The record SIZE of .5 CANNOT be used."},
        {"X.SDF /F-3", "The record SIZE of-3 CANNOT be used."},
        {"X.SDF /F10000", "The record SIZE of 10000 CANNOT be used."},
        {"X.SDF /T /F0", "The record SIZE of 0 CANNOT be used."},
        {"X.SDF /H5 /F0", "The record SIZE of 0 CANNOT be used."},
        {"X.SDF/F0", "The record SIZE of 0 CANNOT be used."},
        // A switch text is found anywhere, also in a path with forward slashes.
        {"C:/DATA/FILE.SDF /T", "The record SIZE of 0 CANNOT be used."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        const Outcome result = run(row.line);
        EXPECT_TRUE(result.ended);
        EXPECT_EQ(result.row1, row.message);
    }
    // The accepted sizes at both ends, 1 and 9999, next to the refused 0.5 and 10000 above.
    const SwitchSettings edge = settings_of("X.SDF /F9999");
    EXPECT_EQ(edge.tool, BatchTool::SizeFix);
    EXPECT_EQ(settings_of("X.SDF /F1").fix_size, 1);
}

// The message takes row 1 and the cursor goes to the start of row 2, so later output does not run
// on from it.
TEST(ReadSwitches, SizeMessageEndsItsLine) {
    ScriptedDevice device;
    Console console(device);
    EXPECT_THROW(read_switches("X.SDF /F0", false, console), ProgramEnd);
    EXPECT_EQ(console.cursor_row(), 2);
    EXPECT_EQ(console.cursor_col(), 1);
}

TEST(ReadSwitches, SecondNameWithoutAnEndFails) {
    // /G needs a second word of at least two characters with a blank after it: B is too short
    // where BC is accepted, B.SDF/G and /H5/G have no blank after the word, and in the third line
    // /G itself is the last word.
    for (const char* line : {"A.SDF B /G", "A.SDF B.SDF/G", "A.SDF /G", "A.SDF /H5/G"}) {
        SCOPED_TRACE(line);
        const Outcome result = run(line);
        ASSERT_TRUE(result.failure);
        EXPECT_EQ(result.failure->code, code::illegal_function_call);
        EXPECT_EQ(result.failure->location, where::second_name);
    }
}

TEST(ReadSwitches, NumberBeyondTheRangeFailsAtItsSwitch) {
    struct Row {
        const char* line;
        int location;
    };
    // 1E39 is beyond the largest single-precision value, about 3.4E38. The location names the
    // switch whose number failed, so in the last row the valid /S1 before it does not count.
    const Row rows[] = {
        {"A.SDF /S1E39", where::switch_s},     {"A.SDF /W1E39", where::switch_w},
        {"A.SDF /B-1E39", where::switch_b},    {"A.SDF /P1E39", where::switch_p},
        {"A.SDF /F1E39", where::switch_f},     {"A.SDF /H1E39", where::switch_h},
        {"A.SDF /DIM1E39", where::switch_dim}, {"A.SDF /S1 /W1E39", where::switch_w},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        const Outcome result = run(row.line);
        ASSERT_TRUE(result.failure);
        EXPECT_EQ(result.failure->code, code::overflow);
        EXPECT_EQ(result.failure->location, row.location);
    }
}

TEST(ReadSwitches, NamesKeepTheirTypedSpellings) {
    const std::vector<std::string> arguments = {"  Data.sdf", "  sub/b.Sdf", "/g"};
    const std::string typed = typed_command_line(arguments);
    // The three blanks are the one that joins the arguments and the two the second argument begins
    // with; those before the first are dropped.
    EXPECT_EQ(typed, "Data.sdf   sub/b.Sdf /g");
    ScriptedDevice device;
    Console console(device);
    // The capitalised line gives the names and switches, the typed line only the spellings. Both
    // come from the same arguments, so that their words correspond.
    const SwitchSettings s = read_switches(prepare_command_line(arguments), false, console, typed);
    EXPECT_EQ(s.first_name, "DATA.SDF");
    EXPECT_EQ(s.first_typed, "Data.sdf");
    EXPECT_EQ(s.second_name, "SUB/B.SDF");
    EXPECT_EQ(s.second_typed, "sub/b.Sdf");
}
