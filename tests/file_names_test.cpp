// The bad-name rule and the names derived from a name.

#include "foundation/file_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn {
namespace {

TEST(FileNames, BadNameRule) {
    struct Case {
        std::string name;
        bool bad_to_open, bad_otherwise;
    };
    // Each part of a path may hold one dot, so ./A.B/C.D passes and DIR.X.Y/A fails; a part ..
    // passes but ... does not. A colon passes after the letter C, not after AB or 1. The \xc7
    // literal is cut in two because the A behind it would be read as another hex digit.
    const std::vector<Case> cases = {
        {"DATA.SDF", false, false},
        {"DATA", false, false},
        {"DATA.", false, false},
        {"C:DATA.SDF", false, false},
        {"../X.SDF", false, false},
        {"..\\X.SDF", false, false},
        {"./A.B/C.D", false, false},
        {"\xc7"
         "A.SDF",
         false, false},
        {"A.B.C", true, true},
        {"A..B", true, true},
        {"DIR.X.Y/A", true, true},
        {"...", true, true},
        {"AB:C", true, true},
        {"1:C", true, true},
        {"A\tB", true, true},
        {"A\x1f", true, true},
        {"A*.SDF", true, false},
        {"A?.SDF", true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_bad_name(c.name, true), c.bad_to_open) << c.name;
        EXPECT_EQ(is_bad_name(c.name, false), c.bad_otherwise) << c.name;
    }
    // Checked with the flag false, under which * and ? pass, so these characters are bad whatever
    // the name is for.
    for (const char c : std::string("\"+,;<=>[]|")) {
        EXPECT_TRUE(is_bad_name("A" + std::string(1, c) + "B", false)) << c;
    }
}

TEST(FileNames, DerivedPrefix) {
    struct Case {
        const char* name;
        const char* prefix;
        const char* shown;
    };
    // The prefix ends at the first dot of the whole text, folders included: SUB.D/X gives SUB. and
    // ..\X.SDF gives a lone dot.
    const std::vector<Case> cases = {
        {"DATA", "DATA.", "DATA."},        {"DATA.", "DATA.", "DATA."},
        {"DATA.SDF", "DATA.", "DATA.SDF"}, {"..\\X.SDF", ".", "..\\X.SDF"},
        {"SUB.D/X", "SUB.", "SUB.D/X"},
    };
    for (const auto& c : cases) {
        const DerivedName derived = derive_prefix(c.name);
        EXPECT_EQ(derived.prefix, c.prefix) << c.name;
        EXPECT_EQ(derived.name, c.shown) << c.name;
    }
}

}  // namespace
}  // namespace vorn
