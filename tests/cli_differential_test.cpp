// Every operation both ways: typed into the editor on the scripted console, and given to the
// interface for scripts; the files they write must be the same bytes. Chains of options
// against the same passes run one after another in the editor.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/run.h"
#include "editor/editor_loop.h"
#include "support/editor_fixture.h"

namespace {

using vorn::testing::EditorFixture;

std::string lines(const std::vector<std::string>& records) {
    std::string bytes;
    for (const std::string& r : records) bytes += r + "\r\n";
    return bytes;
}

// The dialog wants an input of 80 bytes or more, so each file starts with a long record, the
// record every check is made against; after it, short, long, empty and uneven records.
const std::string kFirst =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-A1-B2-C3-";
const std::vector<std::string> kFiles[] = {
    {kFirst, "", "AB", "ABCDEFGHIJ", kFirst + kFirst + kFirst, "xA1", "  A1 ", ""},
    {kFirst + "tail", "A", std::string(32000, 'z') + "A1", "0123456789", "", "", "DEFDEF"},
    {kFirst, "B2B2B2B2", "a\nb", "\nx", "A1A1A1A1A1"},
};

class CliDifferential : public EditorFixture {
  protected:
    // The editor from its title: input IN.SDF, output IN.1, `answers` typed at the menu; the
    // test ends at the completion's wait (or, after a Filter, with the program), and the
    // files are closed as the program would close them.
    void editor_pass(const std::string& answers, bool ends = false) {
        state = vorn::EditorState{};
        device.type("x\x1b");
        device.type("IN.SDF\rIN.1\r");
        device.type(answers);
        ASSERT_EQ(run([&] { vorn::run_editor(editor); }),
                  ends ? Outcome::ProgramEnded : Outcome::ScriptEnded)
            << "answers: " << answers;
        files.close_all(0);
    }
    // Passes one after another: IN.SDF to IN.1, IN.1 to IN.2, ...; the last output.
    std::string editor_passes(const std::vector<std::string>& answers) {
        state = vorn::EditorState{};
        device.type("x\x1b");
        device.type("IN.SDF\rIN.1\r");
        for (std::size_t k = 0; k < answers.size(); ++k) {
            device.type(answers[k]);
            // The completion's pause takes a key, its prompt the ENTER; the names as offered.
            device.type(" \r\r\r");
        }
        device.type("Q\r");
        EXPECT_EQ(run([&] { vorn::run_editor(editor); }), Outcome::ProgramEnded);
        return read_file("IN." + std::to_string(answers.size()));
    }
    int cli(std::vector<std::string> arguments) {
        arguments.push_back("IN.SDF");
        arguments.push_back("--quiet");
        vorn::RecordFiles own;
        return vorn::cli::run_cli(arguments, own);
    }
};

struct Case {
    std::string editor;            // typed at the menu
    std::vector<std::string> cli;  // the options
};

const std::vector<Case> kOperations = {
    {"D\r4\r3\r", {"--delete", "4", "3"}},
    {"D\r1\r200\r", {"--delete", "1", "200"}},
    {"D\r70\r2\r", {"--delete", "70", "2"}},
    {"I\r3\rY\r4\r", {"--insert", "3", "4"}},
    {"I\r75\rN\rx, \"y\"\r", {"--insert-text", "75", "x, \"y\""}},
    {"M\r2\r2\rR\r7\r", {"--move", "2", "2", "7", "right"}},
    {"M\r2\r2\rL\r7\r", {"--move", "2", "2", "7", "left"}},
    {"M\r7\r2\rR\r3\r", {"--move", "7", "2", "3", "right"}},
    {"M\r7\r2\rL\r3\r", {"--move", "7", "2", "3", "left"}},
    {"M\r4\r3\rL\r1\r", {"--move", "4", "3", "1", "left"}},
    {"M\r4\r3\rR\r72\r", {"--move", "4", "3", "72", "right"}},
    {"M\r60\r20\rL\r2\r", {"--move", "60", "20", "2", "left"}},
    {"M\r5\r5\rR\r5\r", {"--move", "5", "5", "5", "right"}},
    {"L\rY\r3\r", {"--pad-left", "3"}},
    {"L\rN\r<<\r", {"--pad-left-text", "<<"}},
    {"R\rY\r2\r", {"--pad-right", "2"}},
    {"R\rN\r;|\r", {"--pad-right-text", ";|"}},
    {"C\rA1\r63\rZ9\r", {"--change", "63", "A1", "Z9"}},
    {"C\rDEF\r4\rxyz\r", {"--change", "4", "DEF", "xyz"}},
};

TEST_F(CliDifferential, EveryOperationWritesTheSameBytesBothWays) {
    for (const auto& records : kFiles) {
        for (const Case& c : kOperations) {
            write_file("IN.SDF", lines(records));
            editor_pass(c.editor);
            const std::string by_editor = read_file("IN.1");
            ASSERT_EQ(cli([&] {
                          auto a = c.cli;
                          a.insert(a.end(), {"-o", "CLI.OUT"});
                          return a;
                      }()),
                      0)
                << c.cli[0];
            EXPECT_EQ(read_file("CLI.OUT"), by_editor) << c.cli[0] << " " << c.cli[1];
            EXPECT_FALSE(by_editor.empty());
            std::filesystem::remove("IN.1");
            std::filesystem::remove("CLI.OUT");
        }
    }
}

TEST_F(CliDifferential, TheLookupChangeBothWays) {
    write_file("CODES.UP", "REM codes\r\nA1,Z9\r\n\"B2\",\"Y8\"\r\nzz,ZZ\r\n");
    for (const auto& records : kFiles) {
        write_file("IN.SDF", lines(records));
        editor_pass("C\rCODES.UP\r64\rCODES.UP\r");
        ASSERT_EQ(cli({"--lookup", "64", "CODES.UP", "-o", "CLI.OUT"}), 0);
        EXPECT_EQ(read_file("CLI.OUT"), read_file("IN.1"));
        std::filesystem::remove("IN.1");
        std::filesystem::remove("CLI.OUT");
    }
}

TEST_F(CliDifferential, TheFilterBothWays) {
    struct FilterCase {
        std::string editor;
        std::vector<std::string> cli;
    };
    const std::vector<FilterCase> cases = {
        {"F\rA1\rS\r64\r", {"--filter", "A1", "64"}},
        {"F\rA1\rA\r1\r70\r", {"--filter", "A1", "1-70"}},
        {"F\rA\rA\r1\r3\r", {"--filter", "A", "1-3"}},
    };
    for (const auto& records : kFiles) {
        for (const FilterCase& c : cases) {
            write_file("IN.SDF", lines(records));
            editor_pass(c.editor, true);
            const std::string met = exists("IN.MET") ? read_file("IN.MET") : "(none)";
            const std::string fal = exists("IN.FAL") ? read_file("IN.FAL") : "(none)";
            std::filesystem::remove("IN.MET");
            std::filesystem::remove("IN.FAL");
            ASSERT_EQ(cli(c.cli), 0);
            EXPECT_EQ(exists("IN.MET") ? read_file("IN.MET") : "(none)", met) << c.cli[2];
            EXPECT_EQ(exists("IN.FAL") ? read_file("IN.FAL") : "(none)", fal) << c.cli[2];
            std::filesystem::remove("IN.MET");
            std::filesystem::remove("IN.FAL");
        }
    }
}

// A chain of options in one pass equals the editor's passes one after another, the checks of
// each made against the first record as the ones before leave it.
TEST_F(CliDifferential, AChainEqualsThePassesOneAfterAnother) {
    write_file("CODES.UP", "A1,Z9\r\nAB,ab\r\nB2,Y8\r\n");
    struct ChainCase {
        std::vector<std::string> editor;
        std::vector<std::string> cli;
    };
    const std::vector<ChainCase> cases = {
        {{"D\r1\r2\r", "M\r1\r3\rR\r10\r", "C\rA1\r61\rQ7\r"},
         {"--delete", "1", "2", "--move", "1", "3", "10", "right", "--change", "61", "A1", "Q7"}},
        {{"I\r72\rN\rXYZ\r", "M\r73\r3\rL\r1\r", "R\rY\r3\r", "L\rN\r>\r"},
         {"--insert-text", "72", "XYZ", "--move", "73", "3", "1", "left", "--pad-right", "3",
          "--pad-left-text", ">"}},
        // A Change first, then a run of cutting and filling, then a Change again.
        {{"C\rA1\r64\rQ7\r", "D\r1\r2\r", "M\r1\r3\rR\r10\r", "I\r5\rN\r--\r", "C\r--\r6\r==\r"},
         {"--change", "64", "A1", "Q7", "--delete", "1", "2", "--move", "1", "3", "10", "right",
          "--insert-text", "5", "--", "--change", "6", "--", "=="}},
        {{"C\rCODES.UP\r64\rCODES.UP\r", "R\rN\r.\r", "C\rCODES.UP\r1\rCODES.UP\r"},
         {"--lookup", "64", "CODES.UP", "--pad-right-text", ".", "--lookup", "1", "CODES.UP"}},
        // The Move's end is the record as the insert leaves it: 76 bytes, not 72.
        {{"I\r1\rY\r4\r", "M\r1\r2\rR\r76\r"},
         {"--insert", "1", "4", "--move", "1", "2", "76", "right"}},
    };
    for (const auto& records : kFiles) {
        for (const ChainCase& c : cases) {
            write_file("IN.SDF", lines(records));
            const std::string by_passes = editor_passes(c.editor);
            for (std::size_t k = 1; k <= c.editor.size(); ++k)
                std::filesystem::remove("IN." + std::to_string(k));
            auto arguments = c.cli;
            arguments.insert(arguments.end(), {"-o", "CLI.OUT"});
            ASSERT_EQ(cli(arguments), 0) << c.cli[0];
            EXPECT_EQ(read_file("CLI.OUT"), by_passes) << c.cli[0];
            std::filesystem::remove("CLI.OUT");
        }
    }
}

// A record that holds a line feed followed by a carriage return can be taken apart by the
// reading rule once an operation puts bytes between the two: passes one after another then
// read it back as two records. A chain keeps every record whole, one output record for each
// input record.
TEST_F(CliDifferential, AChainKeepsARecordWholeThatPassesWouldReadBackAsTwo) {
    write_file("IN.SDF", lines({kFirst, "\n\rx", "0123456789"}));
    ASSERT_EQ(cli({"--insert", "1", "4", "--move", "1", "2", "76", "right", "-o", "CLI.OUT"}), 0);
    const std::string first = "   " + kFirst.substr(1) + "A ";
    EXPECT_EQ(read_file("CLI.OUT"), lines({first, "   \rx\n ", "   1234567890 "}));
    EXPECT_EQ(editor_passes({"I\r1\rY\r4\r", "M\r1\r2\rR\r76\r"}),
              lines({first, "   \n ", "x", "   1234567890 "}));
}

// A Filter after other operations sorts the records as they leave them.
TEST_F(CliDifferential, AFilterAfterAChangeSortsTheChangedRecords) {
    write_file("IN.SDF", lines(kFiles[0]));
    editor_passes({"C\rA1\r63\rQ7\r"});
    std::filesystem::rename("IN.1", "STEP.SDF");
    state = vorn::EditorState{};
    device.type("x\x1b");
    device.type("STEP.SDF\rSTEP.1\rF\rQ7\rA\r1\r72\r");
    ASSERT_EQ(run([&] { vorn::run_editor(editor); }), Outcome::ProgramEnded);
    ASSERT_EQ(cli({"--change", "63", "A1", "Q7", "--filter", "Q7", "1-72"}), 0);
    EXPECT_EQ(read_file("IN.MET"), read_file("STEP.MET"));
    EXPECT_EQ(read_file("IN.FAL"), read_file("STEP.FAL"));
}

}  // namespace
