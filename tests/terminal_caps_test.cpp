// Whether the terminal counts as monochrome, read from compiled terminal descriptions.

#include "foundation/terminal_caps.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A compiled description with the given number of colours (nullopt: the entry has too few
// numbers to hold one), in the legacy 16-bit or the extended 32-bit number format; with
// `cursor`, strings up to cursor addressing, which is there or absent as it says.
std::string entry(std::optional<std::int64_t> colors, bool wide, int booleans = 2,
                  std::optional<bool> cursor = std::nullopt) {
    std::string out;
    auto put16 = [&](int v) {
        out += static_cast<char>(v & 0xff);
        out += static_cast<char>((v >> 8) & 0xff);
    };
    const std::string names = "test|a terminal for the tests";
    const int numbers = colors ? 15 : 5;
    put16(wide ? 01036 : 0432);
    put16(static_cast<int>(names.size() + 1));
    put16(booleans);
    put16(numbers);
    const int strings = cursor ? 11 : 0;
    const std::string table = "\x1b[%i%p1%d;%p2%dH";
    put16(strings);
    put16(cursor ? static_cast<int>(table.size() + 1) : 0);
    out += names;
    out += '\0';
    out.append(static_cast<std::size_t>(booleans), '\1');
    if (out.size() % 2 != 0) out += '\0';
    for (int i = 0; i < numbers; ++i) {
        const std::int64_t value = (colors && i == 13) ? *colors : (i == 0 ? 80 : -1);
        if (wide) {
            put16(static_cast<int>(value & 0xffff));
            put16(static_cast<int>((value >> 16) & 0xffff));
        } else {
            put16(static_cast<int>(value & 0xffff));
        }
    }
    for (int i = 0; i < strings; ++i) put16(i == 10 && cursor && *cursor ? 0 : 0xffff);
    if (cursor) out += table + '\0';
    return out;
}

class TerminalColours : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"TERM", "TERMINFO", "TERMINFO_DIRS"}) {
            const char* value = getenv(name);
            saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
        }
        char pattern[] = "/tmp/vorn-terminfo-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        setenv("TERMINFO", dir_.c_str(), 1);
        unsetenv("TERMINFO_DIRS");
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        fs::remove_all(dir_);
    }
    void install(const std::string& sub, const std::string& name, const std::string& bytes) {
        fs::create_directories(dir_ + "/" + sub);
        std::ofstream(dir_ + "/" + sub + "/" + name, std::ios::binary) << bytes;
    }
    bool monochrome_for(const char* term) {
        setenv("TERM", term, 1);
        return vorn::terminal_is_monochrome();
    }

    std::string dir_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(TerminalColours, TheDescriptionsNumberOfColours) {
    struct Case {
        const char* term;
        std::optional<std::int64_t> colors;
        bool wide;
        int booleans;
        bool monochrome;
    };
    const Case cases[] = {
        {"tcolor8", 8, false, 2, false},
        {"tcolor256", 256, false, 3, false},  // an odd header: a pad byte before the numbers
        {"tcolor2", 2, false, 2, true},
        {"tnone", std::nullopt, false, 2, true},  // no colours named at all
        {"tabsent", -1, false, 2, true},
        {"twide", 0x1000000, true, 2, false},  // the extended-number format
        {"twide8", 8, true, 3, false},
        {"twidemono", 0, true, 2, true},
    };
    for (const Case& c : cases) {
        install("t", c.term, entry(c.colors, c.wide, c.booleans));
        EXPECT_EQ(monochrome_for(c.term), c.monochrome) << c.term;
    }
}

TEST_F(TerminalColours, FoundUnderTheHexadecimalDirectoryToo) {
    install("68", "hexcolor", entry(16, false));  // 'h' is 0x68
    install("68", "hexmono", entry(std::nullopt, false));
    EXPECT_FALSE(monochrome_for("hexcolor"));
    EXPECT_TRUE(monochrome_for("hexmono"));
}

TEST_F(TerminalColours, NoTermOrADumbOneIsMonochrome) {
    unsetenv("TERM");
    EXPECT_TRUE(vorn::terminal_is_monochrome());
    EXPECT_TRUE(monochrome_for(""));
    EXPECT_TRUE(monochrome_for("dumb"));
    // A damaged description says nothing; a name nobody describes is taken for colour.
    install("b", "broken", "\x1a\x01garbage");
    EXPECT_FALSE(monochrome_for("broken"));
    EXPECT_FALSE(monochrome_for("no-such-terminal-anywhere"));
    EXPECT_FALSE(monochrome_for("../../etc/passwd"));
}

// The editor needs cursor addressing: no TERM, "dumb" and a description without it are
// told plainly; a description with it, or none found, is taken as able.
TEST_F(TerminalColours, ATerminalThatCannotPlaceTheCursorIsNamed) {
    install("t", "tcursor", entry(8, false, 2, true));
    install("t", "tnocursor", entry(8, false, 2, false));
    install("t", "twidecursor", entry(256, true, 3, true));
    struct Case {
        const char* term;  // nullptr: TERM unset
        std::string says;  // empty: usable
    };
    const Case cases[] = {
        {nullptr, "the terminal's type is not set (TERM)"},
        {"", "the terminal's type is not set (TERM)"},
        {"dumb", "the terminal \"dumb\" cannot place the cursor"},
        {"tnocursor", "the terminal \"tnocursor\" cannot place the cursor"},
        {"tcursor", ""},
        {"twidecursor", ""},
        {"no-such-terminal-anywhere", ""},
    };
    for (const Case& c : cases) {
        if (c.term) {
            setenv("TERM", c.term, 1);
        } else {
            unsetenv("TERM");
        }
        const std::string problem = vorn::terminal_unusable();
        if (c.says.empty()) {
            EXPECT_EQ(problem, "") << (c.term ? c.term : "unset");
        } else {
            EXPECT_EQ(problem.rfind(c.says, 0), 0u) << problem;
            EXPECT_NE(problem.find("TERM=xterm"), std::string::npos) << problem;
        }
    }
}

}  // namespace
