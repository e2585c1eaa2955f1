// The registry of location numbers: no number stands for two places, and the numbers the
// recovery handler and the batch reports name keep their values.

#include "foundation/locations.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace vorn {
namespace {

// A number added for a new place must differ from every other and from where::unknown, or a
// failure there could not be told from another.
TEST(Locations, NoNumberStandsForTwoPlaces) {
    std::map<int, std::string> places;
    for (const Location& location : all_locations) {
        EXPECT_NE(location.number, where::unknown) << location.name;
        // When the number is taken, emplace stores nothing and returns the entry already there, so
        // the message can name both places.
        const auto [at, added] = places.emplace(location.number, location.name);
        EXPECT_TRUE(added) << location.number << " is both " << at->second << " and "
                           << location.name;
    }
}

// Only these names are held to their numbers; other locations may be added freely. Renaming one
// listed here fails as surely as renumbering it.
TEST(Locations, TheNumbersTheReportsNameStay) {
    const std::map<std::string, int> fixed = {
        {"switch_s", 380},           {"switch_w", 390},           {"switch_b", 400},
        {"switch_p", 410},           {"switch_f", 420},           {"switch_h", 440},
        {"switch_dim", 490},         {"second_name", 500},        {"batch_open_input", 550},
        {"split_open_outputs", 560}, {"glue_open_files", 570},    {"size_open_output", 600},
        {"batch_read", 630},         {"split_write", 640},        {"glue_read_write", 650},
        {"size_write", 710},         {"dialog_open_input", 1320}, {"dialog_probe_output", 1470},
        {"lookup_open", 2000},       {"lookup_read_left", 2020},  {"lookup_read_right", 2070},
    };
    std::map<std::string, int> registered;
    for (const Location& location : all_locations) registered[location.name] = location.number;
    // A name missing from the registry is created here with 0, which matches none of the fixed
    // numbers.
    for (const auto& [name, number] : fixed) EXPECT_EQ(registered[name], number) << name;
}

}  // namespace
}  // namespace vorn
