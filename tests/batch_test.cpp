// The batch tools through the real program: a fresh folder, a command line, no terminal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/batch_fixture.h"

namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

using vorn::testing::Outcome;
using vorn::testing::report;
using vorn::testing::report_head;
using BatchTest = vorn::testing::BatchFixture;

// ---- size test ----

TEST_F(BatchTest, SizeTestReportsCountLongestAndShortest) {
    struct Case {
        std::string bytes, summary;
    };
    // The byte \x1a ends the input: in the last case AB, CD and an empty record are counted,
    // giving 3 records with maximum 2 and minimum 0, and EFGH is never reached. Its literal is cut
    // after \x1a because the E and F that follow would otherwise be read as more hex digits. HELLO
    // shows that a last record without a line end still counts, and an empty file reports sizes of
    // 0.
    const std::vector<Case> cases = {
        {"ABC\r\nDE\r\nFGHI\r\n",
         "There were 3 records.  Maximum size: 4 ,Minimum: 2 .\n\n"
         "You need to FIX the file to a certain uniform size (/F##).\n"},
        {"",
         "There were 0 records.  Maximum size: 0 ,Minimum: 0 .\n\n"
         "All records are the same size:  0 \n"},
        {"HELLO",
         "There were 1 records.  Maximum size: 5 ,Minimum: 5 .\n\n"
         "All records are the same size:  5 \n"},
        {"AB\r\nCD\r\n\r\n\x1a"
         "EFGH\r\n",
         "There were 3 records.  Maximum size: 2 ,Minimum: 0 .\n\n"
         "You need to FIX the file to a certain uniform size (/F##).\n"},
    };
    for (const auto& c : cases) {
        write_file("data.sdf", c.bytes);
        const Outcome r = run({"data.sdf", "/t"});
        EXPECT_EQ(r.out, c.summary);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(files(), std::set<std::string>{"data.sdf"});  // nothing is written
    }
}

// Counts past seven digits are shown as every Number is shown; the records are all read.
TEST_F(BatchTest, ACountOfMoreThanSevenDigitsIsShownInExponentForm) {
    std::string bytes;
    // Each record is only its line end, 2 bytes, so the file is about 24.7 million bytes. 12345678
    // has eight digits and is rounded to seven: 1.2345678 becomes 1.234568E+07.
    bytes.reserve(2 * 12345678);
    for (int i = 0; i < 12345678; ++i) bytes += "\r\n";
    write_file("many.sdf", bytes);
    const Outcome r = run({"many.sdf", "/t"});
    EXPECT_EQ(r.out,
              "There were 1.234568E+07 records.  Maximum size: 0 ,Minimum: 0 .\n\n"
              "All records are the same size:  0 \n");
}

TEST_F(BatchTest, SizeTestWinsOverSizeFix) {
    write_file("A.SDF", "12\r\n");
    const Outcome r = run({"A.SDF", "/T", "/F80"});
    EXPECT_EQ(r.out,
              "There were 1 records.  Maximum size: 2 ,Minimum: 2 .\n\n"
              "All records are the same size:  2 \n");
    // The summary alone would not prove that the size fix stayed out; the missing output does.
    EXPECT_FALSE(fs::exists(dir_ / "SIZE80.SDF"));
}

// ---- size fix ----

std::string fix_summary(int count, int size) {
    // The size shows up three times: as the record length, in the name of the file made and in the
    // name suggested for the copy. Taking an int means that a fractional switch must still be
    // reported as a whole number.
    const std::string digits = std::to_string(size);
    return "There were " + std::to_string(count) + " records.  All Fixed to a length of " + digits +
           " bytes.\n\n"
           "The new file just made is called: SIZE" +
           digits +
           ".SDF\n\n\n"
           "Note:\n"
           "If you're going to use it with the regular features of VORN-SDF then you will   \n"
           "need to COPY it using a new name: SIZE" +
           digits + ".1\n";
}

// The size message is a refusal: nothing runs, the status says so.
TEST_F(BatchTest, AnUnusableSizeEndsWithStatus1) {
    write_file("in.sdf", "A\r\n");
    const Outcome r = run({"in.sdf", "/f0"});
    EXPECT_EQ(r.out, "The record SIZE of 0 CANNOT be used.\n");
    EXPECT_EQ(r.status, 1);
    // The refusal comes before an output is opened, so the folder holds just the input.
    EXPECT_EQ(files(), std::set<std::string>{"in.sdf"});
}

TEST_F(BatchTest, SizeFixPadsCutsAndAppends) {
    write_file("in.sdf", "ABCDEFG\r\nABCDE\r\nAB\r\n\r\n");
    // The four records cover each way a length can meet 5: seven bytes are cut, five are kept, two
    // gain three spaces, and an empty record becomes five spaces.
    const std::string once = "ABCDE\r\nABCDE\r\nAB   \r\n     \r\n";
    Outcome r = run({"in.sdf", "/f5"});
    EXPECT_EQ(r.out, fix_summary(4, 5));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file("SIZE5.SDF"), once);
    // A second run adds a second copy; the summary still calls it the new file.
    r = run({"in.sdf", "/f5"});
    EXPECT_EQ(r.out, fix_summary(4, 5));
    // An existing output is appended to, not replaced. Tests that run the tool repeatedly must
    // therefore remove the output between runs.
    EXPECT_EQ(read_file("SIZE5.SDF"), once + once);
}

// Over a file of a few buffers, records of every length from none to beyond the padding's
// blocks, each record is cut, padded, split and glued on its own, wherever the buffers end.
TEST_F(BatchTest, SizeFixSplitAndGlueTakeEachRecordWhereverTheBuffersEnd) {
    // A fixed seed gives the same records on each run, so a failure can be repeated.
    std::mt19937 random(11);
    std::string bytes;
    std::vector<std::string> records;
    // This collects at least 2,621,440 bytes of records that are 0 to 79 letters long. The uneven
    // lengths make the buffer ends fall at varied places within records and line ends.
    while (bytes.size() < (std::size_t{5} << 20) / 2) {
        std::string record(random() % 80, ' ');
        for (char& c : record) c = static_cast<char>('a' + random() % 26);
        bytes += record + "\r\n";
        records.push_back(std::move(record));
    }
    write_file("in.sdf", bytes);
    // Size 5 mostly cuts, 40 both cuts and pads, and 100 pads every record, since none is longer
    // than 79.
    for (const std::size_t size : {5, 40, 100}) {
        SCOPED_TRACE(size);
        std::string expected;
        // Adding a full run of pad characters and then taking the first bytes handles cutting and
        // padding alike: for size 5, "abc" becomes "abc*****" and then "abc**". The '*' is
        // character 42, as given by /P42.
        for (const std::string& record : records)
            expected += (record + std::string(size, '*')).substr(0, size) + "\r\n";
        const Outcome r = run({"in.sdf", "/F" + std::to_string(size), "/P42"});
        EXPECT_EQ(r.status, 0);
        // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of text; the trace
        // above tells which size it was.
        EXPECT_TRUE(read_file("SIZE" + std::to_string(size) + ".SDF") == expected);
    }
    std::string left, right;
    for (const std::string& record : records) {
        left += record.substr(0, 33) + "\r\n";
        // substr throws when its start lies past the end, so the start is held to the record's
        // length. A record of 20 bytes then gives an empty right half, which still gets its own
        // line.
        right += record.substr(std::min<std::size_t>(33, record.size())) + "\r\n";
    }
    const Outcome r = run({"in.sdf", "/H33"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(read_file("IN.LEF") == left);
    EXPECT_TRUE(read_file("IN.RIG") == right);
    // Glued again, line by line, the two halves are the records as they were.
    const Outcome glued = run({"IN.LEF", "IN.RIG", "/G"});
    EXPECT_EQ(glued.status, 0);
    // This works only because split writes a line to both halves for every record, even when one
    // half is empty; otherwise the lines would no longer pair up.
    EXPECT_TRUE(read_file("IN.BOT") == bytes);
}

TEST_F(BatchTest, SizeFixPadCharacters) {
    struct Case {
        std::string pad_switch, pad;
    };
    // The s suffix is needed for the zero byte: as a plain C string it would have length 0 and the
    // expected padding would vanish. Characters 13 and 26 are written as they are, although they
    // have a meaning when read as input. 300 is no byte value, and the padding falls back to a
    // space.
    const std::vector<Case> cases = {
        {"/P0", "\0"s}, {"/P13", "\r"}, {"/P26", "\x1a"}, {"/P42", "*"}, {"/P300", " "}};
    for (const auto& c : cases) {
        // The size fix appends, so without this the second case would find the first case's record
        // in front of its own. On the first round there is nothing to remove, which is no error.
        fs::remove(dir_ / "SIZE3.SDF");
        write_file("in.sdf", "A\r\n");
        const Outcome r = run({"in.sdf", "/F3", c.pad_switch});
        EXPECT_EQ(r.out, fix_summary(1, 3)) << c.pad_switch;
        EXPECT_EQ(read_file("SIZE3.SDF"), "A" + c.pad + c.pad + "\r\n") << c.pad_switch;
    }
}

TEST_F(BatchTest, SizeFixOfAnEmptyFileMakesAnEmptySizeFile) {
    write_file("in.sdf", "");
    const Outcome r = run({"in.sdf", "/F80"});
    EXPECT_EQ(r.out, fix_summary(0, 80));
    // No records still means that an output is made; its existence is checked apart from its
    // bytes.
    EXPECT_TRUE(fs::exists(dir_ / "SIZE80.SDF"));
    EXPECT_EQ(read_file("SIZE80.SDF"), "");
}

TEST_F(BatchTest, AFractionalSizeWorksAsItsWholePart) {
    // The two lengths lie on either side of 80: the first record gains one space and the second
    // loses one byte. Rounding up to 81 would show in both.
    write_file("in.sdf", std::string(79, 'a') + "\r\n" + std::string(81, 'b') + "\r\n");
    const Outcome r = run({"in.sdf", "/F80.5"});
    EXPECT_EQ(r.out, fix_summary(2, 80));
    EXPECT_EQ(read_file("SIZE80.SDF"),
              std::string(79, 'a') + " \r\n" + std::string(80, 'b') + "\r\n");
}

TEST_F(BatchTest, SizeFixOfTheSizeFileItselfIsRefused) {
    // With /F80 the output is named SIZE80.SDF, which is the input here. The run must stop before
    // it appends to the file it is reading, so the bytes are compared again at the end.
    write_file("SIZE80.SDF", "A\r\n");
    const Outcome r = run({"SIZE80.SDF", "/F80"});
    EXPECT_EQ(r.out, report(55, 600));
    EXPECT_EQ(r.status, 55);
    EXPECT_EQ(r.err,
              "vornsdf: SIZE80.SDF: the file is open already (an output cannot also be an input) "
              "(code 55 at 600)\n");
    EXPECT_EQ(read_file("SIZE80.SDF"), "A\r\n");
}

TEST_F(BatchTest, SizeFixOnAFullDiskKeepsNothingBack) {
    write_file("in.sdf", "A\r\n");
    // On Linux /dev/full opens normally but refuses every write with "no space left". The link
    // lets the output open under its usual name, so the failure comes from the writing (location
    // 710) and not from the opening (location 600).
    fs::create_symlink("/dev/full", dir_ / "SIZE5.SDF");
    const Outcome r = run({"in.sdf", "/F5"});
    EXPECT_EQ(r.out, report(61, 710));
    EXPECT_EQ(r.status, 61);
    EXPECT_EQ(r.err, "vornsdf: SIZE5.SDF: the disk is full (code 61 at 710)\n");
}

// ---- split ----

std::string split_summary(const std::string& left, const std::string& right, int left_length,
                          int right_length) {
    // The two lengths are not measured alike. The left one is the column itself, even if no record
    // reaches it: /H600 over one record of 80 bytes reports 512. The right one is what the last
    // record has beyond the column, so it is 0 for an empty file.
    return "Two files were made: " + left + " and " + right + "\n\n" + left +
           " has records that are  " + std::to_string(left_length) + " bytes long.\n" + right +
           " has records that are  " + std::to_string(right_length) +
           " bytes long.\n\n"
           "You can use the /G switch to GLUE them together.  VORNIT will do the same thing.\n"
           "See the VORN-SDF Documentation, last few sentences.\n";
}

TEST_F(BatchTest, SplitCutsEveryRecordAfterTheColumn) {
    write_file("x.sdf", "ABCDEFGHIJKLMNO\r\nABCDEFGHIJ\r\nABC\r\n\r\nKLMNOPQRSTUVWXY\r\n");
    const Outcome r = run({"x.sdf", "/h10"});
    EXPECT_EQ(r.out, split_summary("X.LEF", "X.RIG", 10, 5));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file("X.LEF"), "ABCDEFGHIJ\r\nABCDEFGHIJ\r\nABC\r\n\r\nKLMNOPQRST\r\n");
    // Records no longer than the column leave empty lines here, so line n of both files comes from
    // the same record. The last record has 15 bytes, which is why the summary says 5 for the right
    // side.
    EXPECT_EQ(read_file("X.RIG"), "KLMNO\r\n\r\n\r\n\r\nUVWXY\r\n");
}

TEST_F(BatchTest, SplitNamesColumnsAndLengths) {
    const std::string record80(80, 'r');
    struct Case {
        std::vector<std::string> arguments;
        std::string input_name, bytes, left, right;
        int column, right_length;
    };
    // A switch without a number and a negative one both cut at column 1, and 600 is lowered to
    // 512. The last record alone decides the right length: 80 bytes cut at 30 leave 50, while
    // "short" cut at 10 leaves 0.
    const std::vector<Case> cases = {
        {{"DATA", "/H30"}, "DATA", record80 + "\r\n" + record80, "DATA.LEF", "DATA.RIG", 30, 50},
        {{"A.SDF", "/H"}, "A.SDF", "XY\r\n", "A.LEF", "A.RIG", 1, 1},
        {{"A.SDF", "/H-7"}, "A.SDF", "XY\r\n", "A.LEF", "A.RIG", 1, 1},
        {{"A.SDF", "/H600"}, "A.SDF", record80, "A.LEF", "A.RIG", 512, 0},
        // the last record shorter than the column: its right part is empty, 0 bytes long
        {{"A.SDF", "/H10"}, "A.SDF", record80 + "\r\nshort\r\n", "A.LEF", "A.RIG", 10, 0},
        {{"A.SDF", "/H10"}, "A.SDF", "", "A.LEF", "A.RIG", 10, 0},
    };
    for (const auto& c : cases) {
        // The folder is emptied first; otherwise an A.LEF and A.RIG left by an earlier case would
        // satisfy the existence check below.
        for (const auto& name : files()) fs::remove(dir_ / name);
        write_file(c.input_name, c.bytes);
        const Outcome r = run(c.arguments);
        EXPECT_EQ(r.out, split_summary(c.left, c.right, c.column, c.right_length))
            << c.arguments[1];
        EXPECT_TRUE(fs::exists(dir_ / c.left) && fs::exists(dir_ / c.right));
    }
}

TEST_F(BatchTest, SplitThenGlueGivesTheRecordsBack) {
    const std::string records = "0123456789ABCDEF\r\nshort\r\n\r\n0123456789abcdef\r\n";
    write_file("x.sdf", records);
    run({"x.sdf", "/H10"});
    // The halves were made as X.LEF and X.RIG, and the lower-case names typed here still find
    // them.
    const Outcome r = run({"x.lef", "x.rig", "/g"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file("X.BOT"), records);
    // Running split again appends a second copy of the lines.
    run({"x.sdf", "/H10"});
    EXPECT_EQ(read_file("X.LEF"), "0123456789\r\nshort\r\n\r\n0123456789\r\n"s +
                                      "0123456789\r\nshort\r\n\r\n0123456789\r\n");
}

// The program takes its scanner from VORN_SIMD, so the portable scanner is the one that runs
// here: every scanner cuts the same records, across many buffers, bytes 0 dropped.
TEST_F(BatchTest, SplitIsTheSameWithEveryScanner) {
    std::mt19937 random(3);
    std::string input, left, right;
    for (int i = 0; i < 3000; ++i) {
        std::string record;
        const std::size_t length = random() % 120;
        for (std::size_t b = 0; b < length; ++b) {
            // About one byte in eight is a zero, scattered among capital letters.
            record += static_cast<char>(random() % 8 == 0 ? 0 : 'A' + random() % 26);
        }
        input += record + "\r\n";
        // The zeros go into the input but are taken out before the expected halves are cut, so the
        // column counts only the bytes that remain: the left half is the first ten nonzero bytes,
        // however many zeros stood between them.
        record.erase(std::remove(record.begin(), record.end(), '\0'), record.end());
        left += record.substr(0, 10) + "\r\n";
        right += (record.size() > 10 ? record.substr(10) : "") + "\r\n";
    }
    write_file("x.sdf", input);
    for (const char* level : {"portable", "sse2", "avx2"}) {
        for (const auto& name : files()) {
            // Only the input is kept between rounds. Split appends, so an output left by the
            // previous scanner would put two copies in the next comparison.
            if (name != "x.sdf") fs::remove(dir_ / name);
        }
        // The variable is set in the test's own environment for the program to inherit, and
        // removed right after the run so that later tests are not tied to this scanner.
        setenv("VORN_SIMD", level, 1);
        const Outcome r = run({"x.sdf", "/H10"});
        unsetenv("VORN_SIMD");
        EXPECT_EQ(r.status, 0) << level;
        EXPECT_EQ(read_file("X.LEF"), left) << level;
        EXPECT_EQ(read_file("X.RIG"), right) << level;
    }
}

TEST_F(BatchTest, SplitOfAnOutputNameIsRefused) {
    write_file("X.LEF", "ABC\r\n");
    const Outcome r = run({"X.LEF", "/H1"});
    EXPECT_EQ(r.out, report(55, 560));
    EXPECT_EQ(r.status, 55);
    EXPECT_EQ(read_file("X.LEF"), "ABC\r\n");
    // The left output is the one that clashes, and the run stops there without making the right
    // one.
    EXPECT_FALSE(fs::exists(dir_ / "X.RIG"));
}

// ---- glue ----

std::string glue_summary(const std::string& glued, const std::string& left,
                         const std::string& right) {
    return "One file was made: " + glued + "\n\n" + left + " on the LEFT SIDE\n" + right +
           " on the RIGHT SIDE\n\nYou can use the /H switch to HACK them apart.\n";
}

TEST_F(BatchTest, GlueJoinsLineByLine) {
    write_file("a.sdf", "A1\r\nA2\r\n\r\n");
    write_file("b.sdf", "B1\r\nB2\r\nB3\r\nB4\r\nB5\r\n");
    const Outcome r = run({"a.sdf", "b.sdf", "/g"});
    EXPECT_EQ(r.out, glue_summary("A.BOT", "A.SDF", "B.SDF"));
    EXPECT_EQ(r.status, 0);
    // The first file decides how many lines are made. Its third record is empty, so that line is
    // B3 alone, and B4 and B5 are left out without an error.
    EXPECT_EQ(read_file("A.BOT"), "A1B1\r\nA2B2\r\nB3\r\n");
}

TEST_F(BatchTest, NamesAreTakenAsTypedBeforeAnyOtherCase) {
    // Both spellings exist: the one typed is read, by every tool and for both glue names;
    // derived names keep their capitals.
    write_file("data.sdf", "typed\r\n");
    // The two spellings must be separate files, so this needs a file system that tells case apart.
    // The lengths 5 and 16 then show which of them was read.
    write_file("DATA.SDF", "capitals, longer\r\n");
    write_file("b.sdf", "B1\r\n");
    write_file("B.SDF", "other\r\n");
    EXPECT_EQ(run({"data.sdf", "/t"}).out,
              "There were 1 records.  Maximum size: 5 ,Minimum: 5 .\n\n"
              "All records are the same size:  5 \n");
    EXPECT_EQ(run({"DATA.SDF", "/t"}).out,
              "There were 1 records.  Maximum size: 16 ,Minimum: 16 .\n\n"
              "All records are the same size:  16 \n");
    const Outcome glued = run({"data.sdf", "b.sdf", "/g"});
    EXPECT_EQ(glued.out, glue_summary("DATA.BOT", "DATA.SDF", "B.SDF"));
    EXPECT_EQ(read_file("DATA.BOT"), "typedB1\r\n");
    // A name that exists only in another case is still found.
    write_file("only.sdf", "abc\r\n");
    EXPECT_EQ(run({"ONLY.sdf", "/t"}).status, 0);
    EXPECT_EQ(run({"ONLY.sdf", "/t"}).err, "");
    // Byte 127 is a byte of the name like any other.
    write_file("del\x7f.sdf", "AB\r\n");
    const Outcome del = run({"del\x7f.sdf", "/t"});
    EXPECT_EQ(del.out,
              "There were 1 records.  Maximum size: 2 ,Minimum: 2 .\n\n"
              "All records are the same size:  2 \n");
}

TEST_F(BatchTest, GlueOfAnEmptyFirstFileAndOfANameWithoutDot) {
    write_file("data", "");
    write_file("b.sdf", "B1\r\n");
    const Outcome r = run({"data", "b.sdf", "/G"});
    // A name typed without a dot is shown with one at its end, as DATA., yet the output is
    // DATA.BOT. With no record in the first file the glue ends at once, and B1 is not used.
    EXPECT_EQ(r.out, glue_summary("DATA.BOT", "DATA.", "B.SDF"));
    EXPECT_TRUE(fs::exists(dir_ / "DATA.BOT"));
    EXPECT_EQ(read_file("DATA.BOT"), "");
}

TEST_F(BatchTest, GlueWithAShorterSecondFileKeepsTheGluedLines) {
    write_file("a.sdf", "A1\r\nA2\r\nA3\r\n");
    write_file("b.sdf", "B1\r\n");
    const Outcome r = run({"a.sdf", "b.sdf", "/G"});
    EXPECT_EQ(r.out, report(62, 650));
    EXPECT_EQ(r.status, 62);
    EXPECT_EQ(r.err, "vornsdf: B.SDF: the file has no more records (code 62 at 650)\n");
    // The second file runs out when A2 needs its partner. The first line was complete by then and
    // stays in the output, while A2 and A3 do not appear.
    EXPECT_EQ(read_file("A.BOT"), "A1B1\r\n");
}

TEST_F(BatchTest, GlueIntoAnInputIsRefused) {
    write_file("a.sdf", "A1\r\n");
    // The output takes its name from the first input, so a.sdf leads to A.BOT, which is also the
    // second input here.
    write_file("A.BOT", "B1\r\n");
    const Outcome r = run({"a.sdf", "A.BOT", "/G"});
    EXPECT_EQ(r.out, report(55, 570));
    EXPECT_EQ(read_file("A.BOT"), "B1\r\n");
}

TEST_F(BatchTest, GlueWithoutAProperSecondNameIsCode5At500) {
    write_file("A.SDF", "A1\r\n");
    write_file("B", "B1\r\n");
    // The first command has a second name without a dot, the other a switch stuck to the name. B
    // exists and B.SDF does not, yet both give code 5 at 500 and not the code 53 of a missing
    // file. Only the second name is held to this: a first name without a dot is accepted.
    for (const auto& arguments : {std::vector<std::string>{"A.SDF", "B", "/G"},
                                  std::vector<std::string>{"A.SDF", "B.SDF/G"}}) {
        const Outcome r = run(arguments);
        EXPECT_EQ(r.out, report(5, 500));
        EXPECT_EQ(r.status, 5);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(files(), (std::set<std::string>{"A.SDF", "B"}));
    }
}

// ---- failures every tool shares ----

TEST_F(BatchTest, ARecordTooLongIsCode5At630AndEarlierLinesStay) {
    // The short record in front is cut into O and K before the record of 32767 bytes stops the
    // run; those lines must still be in the outputs.
    write_file("in.sdf", "OK\r\n" + std::string(32767, 'x') + "\r\n");
    const Outcome r = run({"in.sdf", "/H1"});
    EXPECT_EQ(r.out, report(5, 630));
    EXPECT_EQ(read_file("IN.LEF"), "O\r\n");
    EXPECT_EQ(read_file("IN.RIG"), "K\r\n");
}

TEST_F(BatchTest, InputsThatCannotBeOpenedAtLocation550) {
    fs::create_directory(dir_ / "dir");
    struct Case {
        std::vector<std::string> arguments;
        int code;
    };
    const std::vector<Case> cases = {
        {{"A+B.SDF", "/T"}, 64},
        {{"NODIR/A.SDF", "/T"}, 76},
        {{"DIR", "/T"}, 75},
    };
    for (const auto& c : cases) {
        const Outcome r = run(c.arguments);
        EXPECT_EQ(r.out, report(c.code, 550)) << c.arguments[0];
        EXPECT_EQ(r.status, c.code);
        // Searching backwards from position 0 can match only at the very start, so this checks the
        // beginning of the message: the name as it was typed, with the wording after it left open.
        EXPECT_EQ(r.err.rfind("vornsdf: " + c.arguments[0] + ": ", 0), 0u) << r.err;
    }
    EXPECT_EQ(files(), std::set<std::string>{"dir"});
}

// The editor it would go on to needs a terminal: without one the missing file is named.
TEST_F(BatchTest, AMissingInputWithoutATerminalIsNamedOnTheErrorOutput) {
    write_file("b.sdf", "B1\r\n");
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    // The location tells which input was missing: 550 for the first name, 570 for the second name
    // of a glue. Unlike the other failures, this one prints no report on the standard output.
    const std::vector<Case> cases = {
        {{"missing.sdf", "/H10"},
         "vornsdf: MISSING.SDF: the file does not exist (code 53 at 550)\n"},
        {{"b.sdf", "missing.sdf", "/G"},
         "vornsdf: MISSING.SDF: the file does not exist (code 53 at 570)\n"},
    };
    for (const auto& [arguments, err] : cases) {
        const Outcome r = run(arguments);
        EXPECT_EQ(r.status, 53);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, err);
        // The inputs are opened before the outputs, so nothing is made.
        EXPECT_EQ(files(), std::set<std::string>{"b.sdf"});
    }
}

// A script's input is never read for the report's ENTER: in a `while read` loop every name
// reaches its own run, and every failed run says so in its status and on the error output.
TEST_F(BatchTest, TheReportReadsNothingFromAScriptsInput) {
    write_file("SIZE80.SDF", "A\r\n");
    write_file("b.sdf", "B1\r\n");
    // A refused name stands before and after a good one. If the first refusal waited for ENTER on
    // this input, it would swallow the line b.sdf and that file would never be fixed.
    write_file(".names", "SIZE80.SDF\nb.sdf\nSIZE80.SDF\n");
    // The status is echoed to the error output so that it lands in .err right behind the message
    // of its own run, which fixes the order of the two.
    const std::string loop = "while read f; do '" + std::string(VORN_BINARY) +
                             "' \"$f\" /F80; echo \"status $?\" >&2; done < .names";
    const pid_t pid = fork();
    // The child leaves through _exit on failure, so it never returns into the test framework or
    // flushes buffers copied from the parent.
    if (pid == 0) {
        if (chdir(dir_.c_str()) != 0) _exit(126);
        const int o = open(".out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(".err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The shell and every program it starts inherit these two descriptors and share their file
        // positions, so the later runs write on after the earlier ones.
        dup2(o, 1);
        dup2(e, 2);
        execl("/bin/sh", "sh", "-c", loop.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int wait_status = 0;
    // The shell must have ended before the two files are read, or they could still be incomplete.
    waitpid(pid, &wait_status, 0);
    const std::string failed =
        "vornsdf: SIZE80.SDF: the file is open already (an output cannot "
        "also be an input) (code 55 at 600)\n";
    EXPECT_EQ(read_file(".err"), failed + "status 55\nstatus 0\n" + failed + "status 55\n");
    EXPECT_EQ(read_file(".out"), report(55, 600) + fix_summary(1, 80) + report(55, 600));
    // Both refused runs leave the file alone. Only b.sdf adds to it: B1 and 78 spaces make 80
    // bytes, while the A that was there stays unpadded.
    EXPECT_EQ(read_file("SIZE80.SDF"), "A\r\nB1" + std::string(78, ' ') + "\r\n");
}

}  // namespace
