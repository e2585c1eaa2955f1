/*
 * Checks the conversions between Number values and text in both directions, and the rounding to
 * whole numbers. Most tests run a table of inputs through one function, and the expected values
 * sit at the edges where a result changes form, digit or sign. Text is read by a scanner that also
 * reports where it stopped, so both its value and its position are compared. Values beyond a range
 * must raise the overflow failure, which one shared helper recognises.
 */
#include "foundation/number.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "foundation/failure.h"

using namespace vorn;

namespace {

// Passes only if the call throws a RunFailure with the overflow code and no known place. An
// exception of another type is not caught here and fails the running test.
void expect_overflow(auto&& f) {
    try {
        f();
        // Records the failure without leaving the helper, so the loops that call it still try
        // their remaining values.
        ADD_FAILURE() << "no overflow";
    } catch (const RunFailure& failure) {
        EXPECT_EQ(failure.code, code::overflow);
        EXPECT_EQ(failure.location, where::unknown);
    }
}

}  // namespace

TEST(NumberText, Examples) {
    struct Row {
        float value;
        const char* text;
    };
    // The first character is the sign, a blank for values not below zero. Up to seven digits are
    // shown, with no zero before the point. A fraction stays in plain form while seven decimals
    // can hold it: 0.0123456 does, but 0.01234567 needs eight and moves to the E form. Whole
    // numbers change over at 10000000.
    const Row rows[] = {
        {0.0f, " 0"},
        {5.0f, " 5"},
        {-3.0f, "-3"},
        {0.5f, " .5"},
        {-0.25f, "-.25"},
        {0.001f, " .001"},
        {1.0f / 3.0f, " .3333333"},
        {2.0f / 3.0f, " .6666667"},
        {12.5f, " 12.5"},
        {3.14159265f, " 3.141593"},
        {123456.25f, " 123456.3"},
        {1234567.5f, " 1234568"},
        {1000000.0f, " 1000000"},
        {9999999.0f, " 9999999"},
        {10000000.0f, " 1E+07"},
        {12345678.0f, " 1.234568E+07"},
        {0.0123456f, " .0123456"},
        {0.01234567f, " 1.234567E-02"},
        {0.0000001f, " .0000001"},
        {0.00000012f, " 1.2E-07"},
        {0.00000001f, " 1E-08"},
        {-1E-20f, "-1E-20"},
    };
    for (const Row& row : rows) EXPECT_EQ(number_text(row.value), row.text) << row.text;
}

TEST(NumberText, RoundingCarriesAndTheRangeEnds) {
    struct Row {
        float value;
        const char* text;
    };
    const Row rows[] = {
        {-0.0f, " 0"},               // minus zero is not negative
        {0.1f, " .1"},               // the float's own tail is rounded away
        {9999999.5f, " 1E+07"},      // a run of nines carries into a new digit
        {0.000001f, " .000001"},     // 9.999999974752427E-07 carries into the form of 1E-06
        {0.19140625f, " .1914063"},  // an exact half goes up, not to the even digit
        {16777216.0f, " 1.677722E+07"},
        {-32768.0f, "-32768"},
        {1.5e-7f, " 1.5E-07"},
        // The Number nearest to 1E+28 lies below it, where seven digits are finer than the
        // steps between Numbers: it does not show as 1E+28 although a Number above does.
        {1.00000006e28f, " 1E+28"},
        {1e28f, " 9.999999E+27"},
        {FLT_MAX, " 3.402823E+38"},
        {FLT_TRUE_MIN, " 1.401298E-45"},
        {std::numeric_limits<float>::infinity(), " INF"},
        {-std::numeric_limits<float>::infinity(), "-INF"},
        {std::numeric_limits<float>::quiet_NaN(), " NAN"},
    };
    for (const Row& row : rows) EXPECT_EQ(number_text(row.value), row.text) << row.text;
}

// Messages are joined from pieces without blanks of their own. A positive number brings one on
// each side, while a negative one has its minus sign in front, as in "of-5 CANNOT".
TEST(FormatNumber, AddsOneBlank) {
    EXPECT_EQ(format_number(0), " 0 ");
    EXPECT_EQ(format_number(-3), "-3 ");
    EXPECT_EQ(format_number(0.5f), " .5 ");
    EXPECT_EQ("The record SIZE of" + format_number(-5) + "CANNOT be used.",
              "The record SIZE of-5 CANNOT be used.");
    EXPECT_EQ(format_integer(53), " 53 ");
    EXPECT_EQ(format_integer(-7), "-7 ");
    EXPECT_EQ(format_integer(0), " 0 ");
    // The smallest long has no positive counterpart, so a conversion that first negates its
    // argument would overflow here. The expected text assumes a long of 64 bits.
    EXPECT_EQ(format_integer(std::numeric_limits<long>::min()), "-9223372036854775808 ");
}

// The field next is the index of the first character not used. It moves past a sign or point even
// when no digits follow, but stays at 0 for "abc", where nothing is used. A start beyond the end
// is brought back to the length, so "AB" from 5 gives 2.
TEST(ScanNumber, ValuesAndNextPositions) {
    struct Row {
        const char* text;
        std::size_t start;
        float value;
        std::size_t next;
    };
    const Row rows[] = {
        {"", 0, 0, 0},
        {"-", 0, 0, 1},
        {".", 0, 0, 1},
        {"abc", 0, 0, 0},
        {"12abc", 0, 12, 2},
        {"   42", 0, 42, 5},
        {" \t\n42", 0, 42, 5},
        {"1 2", 0, 12, 3},
        {"1 000", 0, 1000, 5},
        {"- 5", 0, -5, 3},
        {"+7", 0, 7, 2},
        {"1\r\n2", 0, 12, 4},
        {"12  x", 0, 12, 4},
        {"12 \t\n", 0, 12, 5},
        {"12 \r", 0, 12, 3},  // a carriage return is skipped only inside a number
        {"3.25", 0, 3.25f, 4},
        {"-.5", 0, -0.5f, 3},
        {"1.2.3", 0, 1.2f, 3},
        {"0.1", 0, 0.1f, 3},
        {"1E3", 0, 1000, 3},
        {"1e+3", 0, 1000, 4},
        {"25E-1", 0, 2.5f, 5},
        {"1D2", 0, 100, 3},
        {"1d-2", 0, 0.01f, 4},
        {"1 E 2", 0, 100, 5},
        {"5E", 0, 5, 2},
        {"5E+", 0, 5, 3},
        {"E5", 0, 0, 0},  // an exponent needs digits before it
        {"00012", 0, 12, 5},
        {"0.000", 0, 0, 5},
        {"0E99999", 0, 0, 7},
        {"1E-60", 0, 0, 5},  // too small for a Number: zero
        {"-0", 0, 0, 2},
        {"12!", 0, 12, 2},  // type marks are not part of the number
        {"12#", 0, 12, 2},
        {"12%", 0, 12, 2},
        {"12&", 0, 12, 2},
        {"12-3", 0, 12, 2},
        {"AB 34 C", 3, 34, 6},
        {"AB", 5, 0, 2},
        {"&H1F", 0, 31, 4},
        {"&h1f", 0, 31, 4},
        {"&HFFFF", 0, 65535, 6},
        {"&HFFFFFFFF", 0, 4294967296.0f, 10},
        {"&H", 0, 0, 2},
        {"&HG", 0, 0, 2},
        {"&H1 F", 0, 1, 4},  // no blank is skipped inside hexadecimal digits
        {"&17", 0, 15, 3},
        {"&O17", 0, 15, 4},
        {"&o777", 0, 511, 5},
        {"&18", 0, 1, 2},
        {"&9", 0, 0, 1},
        {"&", 0, 0, 1},
        {" &H10 rest", 0, 16, 6},
        {"-&H10", 0, 0, 1},
    };
    for (const Row& row : rows) {
        const ScanResult result = scan_number(row.text, row.start);
        EXPECT_EQ(result.value, row.value) << '"' << row.text << '"';
        // Zero and minus zero compare equal, so the check above cannot tell them apart. The sign
        // bit shows that inputs such as "-" and "-0" give a plain zero.
        if (result.value == 0) {
            EXPECT_FALSE(std::signbit(result.value)) << '"' << row.text << '"';
        }
        EXPECT_EQ(result.next, row.next) << '"' << row.text << '"';
    }
}

TEST(ScanNumber, DecimalDigitsRoundOnceToTheNearestNumber) {
    // Halfway between two floats only when all the digits are read.
    EXPECT_EQ(number_value("16777217"), 16777216.0f);
    // 16777217 lies exactly between two floats and goes to the even one, 16777216. The tiny
    // fraction lifts it above the middle, so the upper one is right. A double cannot hold that
    // fraction, so reading through a double first would lose it and round down.
    EXPECT_EQ(number_value("16777217.000000001"), 16777218.0f);
    EXPECT_EQ(number_value("16777219"), 16777220.0f);
    EXPECT_EQ(number_value("340282346638528859811704183484516925440"), FLT_MAX);
    // Slightly above the largest float, but nearer to it than to the next step, so it rounds down
    // and is no overflow.
    EXPECT_EQ(number_value("3.4028235E38"), FLT_MAX);
    // The digits alone are far below the range and the exponent alone far above it, but together
    // they make 0.1. Neither part may be judged before the two are combined. The next line tests
    // the reverse, 400 digits with a negative exponent.
    EXPECT_EQ(number_value("." + std::string(400, '0') + "1E400"), 0.1f);
    EXPECT_EQ(number_value(std::string(400, '1') + "E-398"), 100.0f / 9.0f);
    // Leading zeros must not count toward the size, or this 41-digit number would be taken for an
    // overflow.
    EXPECT_EQ(number_value("&H" + std::string(40, '0') + "1"), 1.0f);
}

TEST(ScanNumber, BeyondTheNumberRangeIsAnOverflow) {
    // Covers both signs, an exponent too long for an integer type, and the hexadecimal and octal
    // forms.
    for (const char* text :
         {"1E39", "-1E39", "3.5E38", "1E99999999999999999999", "&HFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
          "&H1000000000000000000000000000000000",
          "&O7777777777777777777777777777777777777777777"}) {
        SCOPED_TRACE(text);
        expect_overflow([&] { scan_number(text); });
        expect_overflow([&] { number_value(text); });
    }
    std::string many(50, '9');
    expect_overflow([&] { number_value(many); });
    // The largest hexadecimal number below the top of the range is still a Number.
    EXPECT_EQ(number_value("&HFFFFFF" + std::string(26, '0')), FLT_MAX);
    // One below the midpoint between the largest float and the next power of two, so it still
    // rounds down.
    EXPECT_EQ(number_value("&HFFFFFF7" + std::string(25, 'F')), FLT_MAX);
    // Exactly that midpoint. The tie goes to the even neighbour, which is 2 to the power 128 and
    // no longer fits.
    expect_overflow([] { number_value("&HFFFFFF8" + std::string(25, '0')); });
}

TEST(RoundToInteger, NearestWithTiesToEven) {
    struct Row {
        float value;
        int rounded;
    };
    // Ties go to the even neighbour: 0.5 to 0, 1.5 to 2 and 2.5 to 2. The floats next to 2.5 on
    // either side show that only the exact half is a tie. -32768.5 is still allowed because it
    // rounds to -32768.
    const Row rows[] = {
        {0.5f, 0},      {1.5f, 2},         {2.5f, 2},           {3.5f, 4},        {-0.5f, 0},
        {-1.5f, -2},    {-2.5f, -2},       {2.4999998f, 2},     {2.5000002f, 3},  {-7.6f, -8},
        {32767, 32767}, {32767.4f, 32767}, {-32768.5f, -32768}, {-32768, -32768}, {0, 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(round_to_integer(row.value), row.rounded) << row.value;
    }
}

TEST(RoundToInteger, OutsideTheRangeIsAnOverflow) {
    // The range is tested after rounding: 32767.5 is a tie that goes to 32768, one too many. NaN
    // compares false with every bound, so a check has to be written to reject it as well.
    for (float value :
         {32767.5f, 32768.0f, -32768.6f, -40000.0f, 1e30f, std::numeric_limits<float>::infinity(),
          std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(value);
        expect_overflow([&] { round_to_integer(value); });
    }
}

// Negative values move away from zero, so -0.5 gives -1 where cutting off the fraction would give
// 0.
TEST(RoundDown, TowardMinusInfinity) {
    EXPECT_EQ(round_down(7.9f), 7.0f);
    EXPECT_EQ(round_down(-7.1f), -8.0f);
    EXPECT_EQ(round_down(-0.5f), -1.0f);
    EXPECT_EQ(round_down(65.9f), 65.0f);
    EXPECT_EQ(round_down(3.0f), 3.0f);
    EXPECT_EQ(round_down(1e20f), 1e20f);  // no 16-bit limit
}
