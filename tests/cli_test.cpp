// The interface for scripts through the real program: options, names exactly as given, the
// standard streams, never overwriting, the batch tools, the help and the statuses.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cli/options.h"
#include "support/batch_fixture.h"

namespace {

namespace fs = std::filesystem;
using vorn::testing::Outcome;

// Adds a way to use the program from a real shell, for what a single run() of the fixture cannot
// show: pipes between two runs, redirections, and variables set for one command. Both ways work on
// the fixture's folder, so files() and read_file() check the results of either.
class CliTest : public vorn::testing::BatchFixture {
  protected:
    // Runs a shell pipeline in the folder, the program as $V; its status.
    int shell(const std::string& pipeline) {
        // VORN_BINARY has to be a string literal, since it is joined to its neighbours by the
        // preprocessor's rules for adjacent literals. The pipeline runs only when the cd before it
        // succeeded, so its relative names fall in the test's folder.
        const std::string command =
            "cd '" + dir_.string() + "' && V='" VORN_BINARY "' && " + pipeline;
        // The value of std::system is a wait status, not an exit status, so it is unpacked first.
        // A shell ended by a signal gives -1, which no expected status equals. For a pipeline the
        // status is that of its last command; a failure further left shows only in the files the
        // test reads afterwards.
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// Four records of 10, 6, 0 and 3 bytes. The empty one and the short one bring out what a tool does
// when a record ends before the column or size asked for.
const std::string kRecords = "ABCDEFGHIJ\r\nabcdef\r\n\r\nxyz\r\n";

// ---- the options ----

TEST(CliOptions, OnlyALeadingDoubleDashOrHelpOrVersionStartsTheInterface) {
    using vorn::cli::is_cli_command_line;
    // The first argument alone decides: these are accepted whether or not answers follow.
    EXPECT_TRUE(is_cli_command_line({"--delete", "1", "2", "a"}));
    EXPECT_TRUE(is_cli_command_line({"--help"}));
    EXPECT_TRUE(is_cli_command_line({"-h"}));
    EXPECT_TRUE(is_cli_command_line({"-V"}));
    // An empty list is no interface command line, and neither is one whose double-dash option
    // comes second, after a file name.
    EXPECT_FALSE(is_cli_command_line({}));
    EXPECT_FALSE(is_cli_command_line({"A.SDF", "--delete"}));
    EXPECT_FALSE(is_cli_command_line({"-x"}));
    EXPECT_FALSE(is_cli_command_line({"/T"}));
}

TEST(CliOptions, AnswersAreReadAsTheQuestionsReadThem) {
    using namespace vorn::cli;
    // An option takes a fixed number of answers: two for --delete, four for --move, two for
    // --insert-text and for --filter. What is left over, here in.sdf, is the input. Blanks around
    // a number are dropped, so " 4 " reads as 4.
    const CliRequest r =
        parse_options({"--delete", " 4 ", "3abc", "--move", "2", "2", "7", "L", "--insert-text",
                       "3", "a, b", "--filter", "AB", "2-9", "in.sdf"});
    // An ASSERT, because the lines below index the four operations and must not run on a shorter
    // list.
    ASSERT_EQ(r.operations.size(), 4u);
    EXPECT_EQ(r.operations[0].start, 4);
    EXPECT_EQ(r.operations[0].count, 3) << "the delete count is the number its line begins with";
    EXPECT_TRUE(r.operations[1].left);
    EXPECT_EQ(r.operations[1].target, 7);
    EXPECT_EQ(r.operations[2].text, "a, b");
    // A range such as 2-9 clears specific and fills start and end; a single place such as 5, in
    // the next command line, sets it and fills start.
    EXPECT_FALSE(r.operations[3].specific);
    EXPECT_EQ(r.operations[3].start, 2);
    EXPECT_EQ(r.operations[3].end, 9);
    EXPECT_EQ(r.inputs, std::vector<std::string>{"in.sdf"});

    // A lone "-" counts as an input, not as an option, and a value may follow its long option
    // after "=" or as the next argument.
    const CliRequest f = parse_options({"--filter", "-x-", "5", "-", "--met=m", "--fal", "f"});
    EXPECT_TRUE(f.operations[0].specific);
    EXPECT_EQ(f.operations[0].text, "-x-") << "an answer is taken whatever it begins with";
    EXPECT_EQ(f.operations[0].start, 5);
    EXPECT_EQ(f.inputs, std::vector<std::string>{"-"});
    EXPECT_EQ(*f.met, "m");
    EXPECT_EQ(*f.fal, "f");

    // Parsing lets the 0 through; that a count must be 1 or more is checked later, when the
    // operations are run, and ends with status 1 instead of 2. The short -o takes its value
    // without a blank, and after "--" even a name with dashes is an input.
    const CliRequest o = parse_options({"--pad-left", "", "-oOUT", "--", "--odd-name"});
    EXPECT_EQ(o.operations[0].count, 0) << "an empty answer is 0";
    EXPECT_EQ(*o.output, "OUT");
    EXPECT_EQ(o.inputs, std::vector<std::string>{"--odd-name"});
}

TEST(CliOptions, CommandLinesTheInterfaceCannotTake) {
    using namespace vorn::cli;
    // Every case needs at least two arguments, because the failure message below prints the first
    // two.
    const std::vector<std::vector<std::string>> cases = {
        {"--delete", "1"},                                  // too few answers
        {"--delete", "x", "2", "a"},                        // not a number
        {"--insert", "2", "3x", "a"},                       // not only a number
        {"--move", "1", "2", "3", "up", "a"},               // no side
        {"--filter", "A", "3-", "a", "--quiet", "-x"},      // unknown option
        {"--filter", "A", "x-3", "a"},                      // not a place
        {"--delete", "1", "2"},                             // no input
        {"--delete", "1", "2", "a", "b"},                   // two inputs
        {"--filter", "A", "1", "--delete", "1", "1", "a"},  // the Filter not last
        {"--split", "3", "--glue", "a", "b"},               // two tools
        {"--split", "3", "--delete", "1", "1", "a"},        // a tool and an operation
        {"--glue", "a"},                                    // one file to glue
        {"--delete", "1", "1", "--met", "m", "a"},          // --met without a Filter
        {"--filter", "A", "1", "-o", "x", "a"},             // -o for the Filter
        {"--pad", "46", "--size-test", "a"},                // --pad without --fix
        {"--quiet", "a"},                                   // nothing to do
        {"--delete=1", "2", "a"},                           // answers glued on
    };
    for (const auto& arguments : cases) {
        EXPECT_THROW(parse_options(arguments), UsageError) << arguments[0] << " " << arguments[1];
    }
}

// ---- help, version, statuses of the command line ----

TEST_F(CliTest, HelpAndVersionOnStandardOutput) {
    for (const std::string option : {"--help", "-h"}) {
        const Outcome r = run({option});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        for (const std::string part : {"/DIM", "--delete START COUNT", "--size-test", "--append",
                                       "Exit status", "doc/vornsdf.1", "man vornsdf"})
            EXPECT_NE(r.out.find(part), std::string::npos) << part;
    }
    for (const std::string option : {"--version", "-V"}) {
        const Outcome r = run({option});
        EXPECT_EQ(r.status, 0);
        // rfind with position 0 can match only at the start, so this asks whether the text begins
        // with the name, and leaves the version number itself open.
        EXPECT_EQ(r.out.rfind("vornsdf ", 0), 0u) << r.out;
        EXPECT_EQ(r.out.back(), '\n');
    }
    EXPECT_TRUE(files().empty());
}

TEST_F(CliTest, AUsageErrorSaysWhatAndEndsWithStatusTwo) {
    // START has to be a number as a whole, so "one" already fails while the command line is read.
    // A COUNT of "abc" gets through the reading as 0 and is refused afterwards with status 1.
    const Outcome r = run({"--delete", "one", "2", "a.sdf"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "vornsdf: --delete START: \"one\" is not a number\nvornsdf: see vornsdf --help\n");
}

// ---- the batch tools with real paths ----

TEST_F(CliTest, ToolsTakeNamesExactlyAsGivenAndWriteBesideTheInput) {
    // The two names written here differ only in case, so the test needs a file system that tells
    // them apart; elsewhere the second write would replace the first file.
    fs::create_directories(dir_ / "sub" / "deeper");
    write_file("sub/deeper/data.v2.sdf", kRecords);
    write_file("sub/deeper/DATA.V2.SDF", "other\r\n");

    Outcome r = run({"--size-test", "sub/deeper/data.v2.sdf"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "There were 4 records.  Maximum size: 10 ,Minimum: 0 .\n\n"
              "You need to FIX the file to a certain uniform size (/F##).\n");

    // From inside a folder: ./ and ../ as they are, the outputs beside the input.
    r = run({"--split", "3", "./data.v2.sdf"}, "", "sub/deeper");
    EXPECT_EQ(r.status, 0) << r.err;
    // The derived name keeps what stands before the first dot: data.v2.sdf gives data.LEF, not
    // data.v2.LEF. Column 3 is the last byte of the left part.
    EXPECT_EQ(read_file("sub/deeper/data.LEF"), "ABC\r\nabc\r\n\r\nxyz\r\n");
    // A record that ends at or before the column leaves an empty record on the right, as xyz does
    // here. Both files therefore keep four records, which the glue below relies on to pair them
    // again.
    EXPECT_EQ(read_file("sub/deeper/data.RIG"), "DEFGHIJ\r\ndef\r\n\r\n\r\n");
    // The message repeats the folder as it was typed, with its ./ in front.
    EXPECT_EQ(r.out.rfind("Two files were made: ./data.LEF and ./data.RIG\n", 0), 0u) << r.out;

    // One relative and one absolute name, run from yet another folder. Gluing the two halves
    // record by record has to give back the records that were split.
    r = run({"--glue", "deeper/data.LEF", (dir_ / "sub/deeper/data.RIG").string()}, "", "sub");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file("sub/deeper/data.BOT"), kRecords);

    r = run({"--fix", "4", "--pad", "46", "sub/deeper/data.v2.sdf"});
    EXPECT_EQ(r.status, 0) << r.err;
    // 46 is the code of the full stop. Records longer than 4 bytes are cut (ABCDEFGHIJ to ABCD),
    // shorter ones are filled up (xyz to xyz.), and the empty one becomes four stops.
    EXPECT_EQ(read_file("sub/deeper/SIZE4.SDF"), "ABCD\r\nabcd\r\n....\r\nxyz.\r\n");
    EXPECT_NE(r.out.find("The new file just made is called: SIZE4.SDF"), std::string::npos);
    EXPECT_EQ(read_file("sub/deeper/DATA.V2.SDF"), "other\r\n") << "the other case untouched";
    // The folder itself still holds nothing but sub, although two of the runs started there: no
    // output went to the current folder instead of the input's.
    EXPECT_EQ(files(), std::set<std::string>{"sub"});
}

TEST_F(CliTest, ToolsReadStandardInputAndWriteStandardOutput) {
    Outcome r = run({"--size-test", "-"}, kRecords);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("There were 4 records.", 0), 0u);

    // The records go to standard output, so the summary goes to standard error.
    r = run({"--fix", "2", "-", "-o", "-"}, kRecords);
    EXPECT_EQ(r.status, 0);
    // Without --pad the filling is a blank, so the empty record comes out as two blanks.
    EXPECT_EQ(r.out, "AB\r\nab\r\n  \r\nxy\r\n");
    EXPECT_EQ(r.err.rfind("There were 4 records.  All Fixed to a length of 2 bytes.", 0), 0u);
    EXPECT_TRUE(files().empty());

    // Without a name, standard input gives no derived names.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"--fix", "2", "-"}, {"--split", "2", "-"}, {"--glue", "-", "x"}}) {
        // These three would have to build an output name from the input's, and "-" has none to
        // offer. That counts as a mistake of the command line, hence status 2; --size-test has no
        // such trouble because it writes no file.
        r = run(arguments, kRecords);
        EXPECT_EQ(r.status, 2) << arguments[0];
    }
    EXPECT_TRUE(files().empty());
}

TEST_F(CliTest, RefusalsOfTheToolsWriteNothing) {
    write_file("a.sdf", kRecords);
    write_file("short.sdf", "1\r\n");
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string err;
    };
    // The numbers lie just outside their ranges: 0 and 10000 for a size of 1 to 9999, 256 for a
    // pad code up to 255, 0 and 513 for a column of 1 to 512. A refused value ends with status 1,
    // while a file that cannot be opened ends with the code its message names, 53 or 76.
    const std::vector<Case> cases = {
        {{"--fix", "0", "a.sdf"},
         1,
         "vornsdf: --fix: the record size 0 cannot be used: give 1 to 9999\n"},
        {{"--fix", "10000", "a.sdf"},
         1,
         "vornsdf: --fix: the record size 10000 cannot be used: give 1 to 9999\n"},
        {{"--fix", "5", "--pad", "256", "a.sdf"},
         1,
         "vornsdf: --pad: the pad code 256 cannot be used: give 0 to 255\n"},
        {{"--split", "0", "a.sdf"},
         1,
         "vornsdf: --split: the column 0 cannot be used: give 1 to 512\n"},
        {{"--split", "513", "a.sdf"},
         1,
         "vornsdf: --split: the column 513 cannot be used: give 1 to 512\n"},
        {{"--size-test", "missing.sdf"},
         53,
         "vornsdf: missing.sdf: the file does not exist (code 53 at 550)\n"},
        {{"--split", "2", "nodir/a.sdf"},
         76,
         "vornsdf: nodir/a.sdf: a directory of the path does not exist (code 76 at 550)\n"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments[0];
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        // Checked inside the loop, so that a file left behind is blamed on the case that made it.
        EXPECT_EQ(files(), (std::set<std::string>{"a.sdf", "short.sdf"}));
    }
    // The glue of a shorter second file keeps the lines glued so far and says why it stopped.
    const Outcome r = run({"--glue", "a.sdf", "short.sdf"});
    // The first pair is complete, ABCDEFGHIJ with 1, and is written. At the second record
    // short.sdf has ended, so this refusal comes in the middle of the work and, unlike those
    // above, leaves an output file.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "vornsdf: short.sdf has fewer records than a.sdf; the lines glued so far stay in "
              "a.BOT\n");
    EXPECT_EQ(read_file("a.BOT"), "ABCDEFGHIJ1\r\n");
}

// ---- never overwriting ----

TEST_F(CliTest, AnOutputThatExistsIsRefusedUnlessAppendedTo) {
    write_file("a.sdf", kRecords);
    // The old file ends with three bytes 26, the end-of-file mark of DOS text files. The refused
    // run has to leave them in place, and the appending run has to write over them.
    write_file("a.LEF", "old\r\n\x1a\x1a\x1a");
    Outcome r = run({"--split", "3", "a.sdf"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "vornsdf: a.LEF: the file exists; nothing was written (--append adds to it)\n");
    EXPECT_EQ(read_file("a.LEF"), "old\r\n\x1a\x1a\x1a");
    EXPECT_FALSE(fs::exists(dir_ / "a.RIG")) << "a refused run makes no file at all";

    // --append writes from the first byte 26 among the last 128 bytes.
    r = run({"--split", "3", "--append", "a.sdf"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The new records start where the first byte 26 stood, after "old" and its line end, and none
    // of the three marks is left between old and new or at the end.
    EXPECT_EQ(read_file("a.LEF"), "old\r\nABC\r\nabc\r\n\r\nxyz\r\n");
    // --append does not ask for an existing file: a.RIG was missing and is simply made.
    EXPECT_EQ(read_file("a.RIG"), "DEFGHIJ\r\ndef\r\n\r\n\r\n");

    // An output that is also an input is refused even with --append.
    r = run({"--glue", "a.LEF", "a.RIG", "-o", "a.RIG", "--append"});
    // Appending to a file while reading it could feed the run its own output, so this check does
    // not give way to --append.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vornsdf: a.RIG: the output is one of the inputs\n");
    EXPECT_EQ(read_file("a.RIG"), "DEFGHIJ\r\ndef\r\n\r\n\r\n");
}

TEST_F(CliTest, ThroughARealPipe) {
    write_file("a.sdf", kRecords);
    // The first program's records, all 3 bytes long after the fix, are the second one's input,
    // which is why maximum and minimum agree. --quiet keeps the summary of the first off standard
    // error.
    EXPECT_EQ(shell("cat a.sdf | $V --fix 3 - -o - --quiet | $V --size-test - > report"), 0);
    EXPECT_EQ(read_file("report"),
              "There were 4 records.  Maximum size: 3 ,Minimum: 3 .\n\n"
              "All records are the same size:  3 \n");
}

}  // namespace

namespace {

// ---- the operations ----

const std::string kWide = "ABCDEFGHIJ\r\nabcdefghijklmnop\r\n\r\nxyz\r\n";

TEST_F(CliTest, EveryRefusalSaysWhyAndWritesNothing) {
    // The first record has 10 bytes and the second 16. The limits in the messages below come from
    // the first, so a place such as 11 is refused although the second record has it.
    write_file("a.sdf", kWide);
    // The REM line is not counted as a pair: the message calls B2,Y88 pair 2. Its parts have 2 and
    // 3 bytes, which makes it the uneven one.
    write_file("odd.UP", "REM codes\r\nA1,Z9\r\nB2,Y88\r\n");
    write_file("many.UP", "A,1\r\nB,2\r\nC,3\r\n");
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    // The shared tail of the messages that measure against the record; each case adds the length
    // it expects.
    const std::string record = " (the first record, as the operations before leave it, has ";
    // A run of 3 bytes from 2 covers 2 to 4, so target 3 is inside from either side, and 4 with
    // "left" is too. HIJ at 9 would end at byte 11 of 10. In the chained cases the length is
    // carried along: deleting 5 of 10 bytes leaves 5, so target 6 is out; putting "<>" in front
    // gives 12, so a change at 11 to 12 fits but the range 1-13 does not.
    const std::vector<Case> cases = {
        {{"--delete", "0", "3"}, "--delete: START must be 1 or more, not 0"},
        {{"--delete", "2", "abc"}, "--delete: COUNT must be 1 or more, not 0"},
        {{"--insert", "2", "0"}, "--insert: COUNT must be 1 or more, not 0"},
        {{"--insert-text", "-1", "x"}, "--insert-text: AFTER must be 1 or more, not -1"},
        {{"--pad-left", "0.4"}, "--pad-left: COUNT must be 1 or more, not .4"},
        {{"--pad-right", "-2"}, "--pad-right: COUNT must be 1 or more, not -2"},
        {{"--move", "2", "0", "5", "left"}, "--move: COUNT must be 1 or more, not 0"},
        {{"--move", "2", "3", "11", "right"},
         "--move: TARGET 11 is not a byte of the record" + record + "10 bytes)"},
        {{"--move", "2", "3", "0", "left"},
         "--move: TARGET 0 is not a byte of the record" + record + "10 bytes)"},
        {{"--move", "2", "3", "3", "right"},
         "--move: TARGET 3 lies inside the run of bytes 2 to 4"},
        {{"--move", "2", "3", "4", "left"}, "--move: TARGET 4 lies inside the run of bytes 2 to 4"},
        {{"--change", "9", "HIJ", "xyz"},
         "--change: \"HIJ\" at 9 would end beyond the record" + record + "10 bytes)"},
        {{"--change", "1", "ABC", "xy"}, "--change: NEW must be as long as DATA (3 bytes), not 2"},
        {{"--change", "0", "A", "B"}, "--change: POSITION must be 1 or more, not 0"},
        {{"--lookup", "1", "odd.UP"},
         "--lookup: odd.UP: the two parts of pair 2 are not equal in length"},
        {{"--lookup", "1", "many.UP", "--dim", "2"},
         "--lookup: many.UP holds more pairs than --dim allows (2)"},
        {{"--filter", "A", "0"}, "--filter: START must be 1 or more, not 0"},
        {{"--filter", "A", "3-2"},
         "--filter: the range 3-2 must end at or after its start and within the record" + record +
             "10 bytes)"},
        {{"--filter", "A", "1-11"},
         "--filter: the range 1-11 must end at or after its start and within the record" + record +
             "10 bytes)"},
        // Checked against the record as the operations before leave it.
        {{"--delete", "1", "5", "--move", "1", "1", "6", "right"},
         "--move: TARGET 6 is not a byte of the record" + record + "5 bytes)"},
        {{"--pad-left-text", "<>", "--change", "11", "IJ", "ij", "--filter", "A", "1-13"},
         "--filter: the range 1-13 must end at or after its start and within the record" + record +
             "12 bytes)"},
    };
    for (const Case& c : cases) {
        // A copy, since the cases are constant; the common input goes last, after the answers of
        // the last option.
        auto arguments = c.arguments;
        arguments.push_back("a.sdf");
        const Outcome r = run(arguments);
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.err, "vornsdf: " + c.err + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(files(), (std::set<std::string>{"a.sdf", "odd.UP", "many.UP"}));
    }
    // A failure of a file ends with its code, naming the file.
    Outcome r = run({"--lookup", "1", "none.UP", "a.sdf"});
    EXPECT_EQ(r.status, 53);
    EXPECT_EQ(r.err, "vornsdf: none.UP: the file does not exist (code 53 at 2000)\n");
    // The name holds a real ESC byte, which a terminal would obey. The message shows it as a
    // backslash and three octal digits, 033 being 27.
    r = run({"--delete", "1", "1", "a.sdf", "-o", "none/\x1b[2J.sdf"});
    EXPECT_EQ(r.status, 76);
    EXPECT_EQ(r.err,
              "vornsdf: none/\\033[2J.sdf: a directory of the path does not exist (code 76 at "
              "3010)\n")
        << "a control byte of a name is never sent as it is";
}

TEST_F(CliTest, TheChecksAcceptWhatTheQuestionsAccept) {
    write_file("a.sdf", kWide);
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
    };
    // In the first case the second record keeps its lower-case hij: the comparison minds the case.
    // In the last one --met - sends the matching records to standard output; xyz is found although
    // it is shorter than the range 1-10.
    const std::vector<Case> cases = {
        // The field ends on the last byte; the delete count is the number its line begins
        // with; a target on the run's last byte or its own start leaves the records as
        // they are; a target on the last byte moves the run to the end of every record.
        {{"--change", "8", "HIJ", "xyz"}, "ABCDEFGxyz\r\nabcdefghijklmnop\r\n\r\nxyz\r\n"},
        {{"--delete", "2", "3 bytes"}, "AEFGHIJ\r\naefghijklmnop\r\n\r\nx\r\n"},
        {{"--move", "2", "3", "4", "right"}, kWide},
        {{"--move", "2", "3", "2", "left"}, kWide},
        {{"--move", "1", "2", "10", "r"}, "CDEFGHIJAB\r\ncdefghijklmnopab\r\n\r\nzxy\r\n"},
        {{"--filter", "x", "1-10", "--met", "-", "--fal", "f"}, "xyz\r\n"},
    };
    for (const Case& c : cases) {
        auto arguments = c.arguments;
        arguments.push_back("a.sdf");
        const Outcome r = run(arguments);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out) << c.arguments[0];
    }
}

TEST_F(CliTest, AnEmptyInputHasNothingToCheckAndGivesAnEmptyOutput) {
    write_file("empty.sdf", "");
    // Target 40 and position 50 would be refused for the 10-byte record of the tests above. Here
    // there is no first record to measure against, so the run goes on and ends well.
    Outcome r = run({"--move", "2", "3", "40", "right", "--change", "50", "A", "B", "empty.sdf",
                     "-o", "out.sdf"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "vornsdf: 0 records read, 0 changed, written to out.sdf\n");
    EXPECT_TRUE(fs::exists(dir_ / "out.sdf"));
    EXPECT_EQ(read_file("out.sdf"), "");
    // The Filter's two files got no record: as in the editor's report, they go.
    r = run({"--filter", "A", "1-5", "empty.sdf"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "vornsdf: 0 records read, 0 to empty.MET (removed: no records), 0 to empty.FAL "
              "(removed: no records)\n");
    // The two kinds of output differ: the file named with -o stays, with no bytes in it, while the
    // Filter's empty files are gone and the summary says so.
    EXPECT_EQ(files(), (std::set<std::string>{"empty.sdf", "out.sdf"}));
}

TEST_F(CliTest, TheSummarySaysWhatWasReadChangedAndWritten) {
    write_file("a.sdf", kWide);
    Outcome r = run({"--change", "1", "abc", "ABC", "a.sdf", "-o", "b.sdf"});
    // Only the second record begins with abc. The first begins with ABC, which is no match, so it
    // does not count as changed.
    EXPECT_EQ(r.err, "vornsdf: 4 records read, 1 changed, written to b.sdf\n");
    r = run({"--delete", "1", "1", "b.sdf"});
    EXPECT_EQ(r.out, "BCDEFGHIJ\r\nBCdefghijklmnop\r\n\r\nyz\r\n");
    // The count includes the empty record, from which nothing could be deleted: with --delete it
    // stands for the records handled, not for those whose bytes differ.
    EXPECT_EQ(r.err, "vornsdf: 4 records read, 4 changed, written to standard output\n");
    // A single place means the text must start exactly there: Cd is at bytes 3 and 4 of
    // ABCdefghijklmnop, while the first record has CD. --quiet drops the summary but not the two
    // files.
    r = run({"--filter", "Cd", "3", "b.sdf", "--quiet"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file("b.MET"), "ABCdefghijklmnop\r\n");
    EXPECT_EQ(read_file("b.FAL"), "ABCDEFGHIJ\r\n\r\nxyz\r\n");
}

// A large file goes through worker threads: whatever their number (VORN_WORKERS), the files,
// the counts and the summary are the same, records with bytes 0, a bare carriage return or a
// line feed before one included, and so is a Filter's pair of files.
TEST_F(CliTest, TheNumberOfWorkersChangesNoByte) {
    std::string big;
    for (int i = 0; i < 500000; ++i) {
        // The numbers run from rec1000 to rec1976 and repeat. Ten records get a byte 0 and a line
        // feed before their end; the length 2 is given because a plain literal would stop at the
        // byte 0.
        big +=
            "rec" + std::to_string(1000 + i % 977) + (i % 50000 == 7 ? std::string("\0\n", 2) : "");
        // Two records, at 11 and 300011, end in a bare carriage return, so a reader that looks for
        // line feeds alone would join them to the next.
        big += i % 300000 == 11 ? "\r" : "\r\n";
    }
    write_file("big.sdf", big);
    std::vector<std::string> seen;
    for (const char* workers : {"0", "1", "3", "7"}) {
        SCOPED_TRACE(workers);
        // The outputs of the round before must go first, or the program would refuse to write over
        // them.
        for (const char* name : {"out.sdf", "big.MET", "big.FAL"}) fs::remove(dir_ / name);
        // Deleting byte 2 turns rec1950 into rc1950, and c19 at 2 then becomes C19, so the change
        // depends on the delete before it. The variable holds for one command only and is
        // therefore set twice.
        ASSERT_EQ(
            shell(std::string("VORN_WORKERS=") + workers +
                  " $V --delete 2 1 --change 2 c19 C19 --pad-right 3 big.sdf -o out.sdf 2>err1 && "
                  "VORN_WORKERS=" +
                  workers + " $V --filter c10 2-5 big.sdf 2>err2"),
            0);
        // The bar marks where one Filter file ends and the other begins, so a record that moved
        // from one to the other would change the text.
        seen.push_back(read_file("out.sdf") + read_file("err1") + read_file("big.MET") + "|" +
                       read_file("big.FAL") + read_file("err2"));
        // One byte deleted and three added make a record two bytes longer, so out.sdf alone
        // exceeds the input. Without this, runs that all wrote nothing would agree too.
        EXPECT_GT(seen.back().size(), big.size());
        // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both texts, millions of
        // bytes, on a difference. The first round, without workers, is the measure for the others.
        EXPECT_TRUE(seen.back() == seen.front());
    }
}

TEST_F(CliTest, OperationsThroughARealPipeAndIntoAFileAppendedTo) {
    write_file("a.sdf", kWide);
    // The second program sends its records and its summary to different streams, so only the
    // records reach piped. Its count of 4 comes from the stop added to each record, the empty one
    // included.
    EXPECT_EQ(shell("cat a.sdf | $V --delete 1 2 - -o - --quiet | "
                    "$V --pad-right-text . - -o - 2>err | cat > piped"),
              0);
    EXPECT_EQ(read_file("piped"), "CDEFGHIJ.\r\ncdefghijklmnop.\r\n.\r\nz.\r\n");
    EXPECT_EQ(read_file("err"), "vornsdf: 4 records read, 4 changed, written to standard output\n");

    // A reader that goes early (head) ends the run quietly, as SIGPIPE ends the shell's tools.
    std::string many;
    // 1.2 million bytes are far more than a pipe usually holds, so the program is still writing
    // when head leaves.
    for (int i = 0; i < 100000; ++i) many += "0123456789\r\n";
    write_file("many.sdf", many);
    // The status of the pipeline would be that of head, so the subshell saves the program's own in
    // a file. 141 is 128 + 13, the number of SIGPIPE.
    EXPECT_EQ(shell("($V --delete 1 2 many.sdf 2>err; echo $? >status) | head -c 5 >head"), 0);
    EXPECT_EQ(read_file("head"), "23456");
    EXPECT_EQ(read_file("status"), "141\n");
    EXPECT_EQ(read_file("err"), "");

    write_file("out.sdf", "kept\r\n\x1a");
    Outcome r = run({"--delete", "1", "9", "a.sdf", "-o", "out.sdf"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file("out.sdf"), "kept\r\n\x1a");
    r = run({"--delete", "1", "9", "a.sdf", "--output=out.sdf", "--append", "--quiet"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Nine bytes deleted from 10, 16, 0 and 3 leave J, jklmnop and two empty records. They follow
    // the kept line directly, in place of the byte 26.
    EXPECT_EQ(read_file("out.sdf"), "kept\r\nJ\r\njklmnop\r\n\r\n\r\n");
    r = run({"--delete", "1", "9", "out.sdf", "-o", "out.sdf", "--append"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vornsdf: out.sdf: the output is one of the inputs\n");
}

}  // namespace
