/*
 * Checks how command-line arguments are read and the two checks that end a run on bad input.
 * integerArgument takes the leading decimal number of a text. readMembraneArguments takes the map
 * path, output directory, seed section and direction from the first four arguments after the
 * program name. The checks reject a direction other than 1 or -1, and a seed section or map extent
 * that the detection limits do not allow.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "membrane/MembraneArguments.h"
#include "tests/support/Console.h"

namespace {

struct IntegerCase {
    const char* text;
    int value;
};

class IntegerArgument : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerArgument, TakesTheLeadingDecimalNumber) {
    EXPECT_EQ(integerArgument(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

// Leading whitespace is skipped and one sign is taken, and reading stops at the first non-digit.
// Text with no digits gives 0, as does a space after the sign. Numbers beyond the range of int
// clamp to INT_MAX or INT_MIN.
INSTANTIATE_TEST_SUITE_P(Cases, IntegerArgument,
                         ::testing::Values(IntegerCase{"12", 12}, IntegerCase{"  -1", -1}, IntegerCase{"+1", 1},
                                           IntegerCase{"\t7abc", 7}, IntegerCase{"1.9", 1}, IntegerCase{"abc", 0},
                                           IntegerCase{"", 0}, IntegerCase{"- 1", 0}, IntegerCase{"Descending", 0},
                                           IntegerCase{"007", 7}, IntegerCase{"99999999999999999999", INT_MAX},
                                           IntegerCase{"-99999999999999999999", INT_MIN}));

TEST(MembraneArguments, FewerThanFourArgumentsGiveNothing) {
    // argc 4 counts the program name, so only three arguments follow it.
    const char* const argv[] = {"prog", "map.mrc", "out", "12"};
    EXPECT_FALSE(readMembraneArguments(4, argv).has_value());
}

TEST(MembraneArguments, FourLeadingArgumentsAreReadAndTheRestLeft) {
    // "150x" gives 150 by the leading-number rule; "a.cmm" is left for the caller.
    const char* const argv[] = {"prog", "map.mrc", "out/", "150x", "-1", "a.cmm"};
    const std::optional<MembraneArguments> arguments = readMembraneArguments(6, argv);
    ASSERT_TRUE(arguments.has_value());
    EXPECT_EQ(arguments->mrcFilepath, "map.mrc");
    EXPECT_EQ(arguments->outputDirectory, "out/");
    EXPECT_EQ(arguments->yCrossSectionOfMembraneSeed, 150);
    EXPECT_EQ(arguments->directionOfMembrane, -1);
}

TEST(MembraneDirectionCheck, AcceptsOneAndMinusOne) {
    rejectInvalidDirection(1);
    rejectInvalidDirection(-1);
}

class InvalidDirection : public ::testing::TestWithParam<int> {};

TEST_P(InvalidDirection, EndsTheRunWithStatusOne) {
    EXPECT_FAILS_WITH(rejectInvalidDirection(GetParam()),
                      "^ERROR: Invalid direction " + std::to_string(GetParam()) + ": it must be 1 \\(Ascending\\) or -1 \\(Descending\\)");
}

INSTANTIATE_TEST_SUITE_P(Cases, InvalidDirection, ::testing::Values(0, 2, -2, INT_MIN));

struct SectionCase {
    int y;
    int direction;
    int nx, ny, nz;
    bool accepted;
};

class SeedSectionLimits : public ::testing::TestWithParam<SectionCase> {};

TEST_P(SeedSectionLimits, HoldTheSlabAndOneTileInsideTheMap) {
    const SectionCase& c = GetParam();
    const auto check = [&] { rejectSeedSectionOutsideDetectionLimits(c.y, c.direction, c.nx, c.ny, c.nz); };
    if (c.accepted) {
        check();
    } else {
        EXPECT_FAILS_WITH(check(), "^ERROR: ");
    }
}

// On 200 rows, direction 1 accepts seeds 0 to 98 and direction -1 accepts 101 to 199, so the seed
// and the 101 rows after or before it stay inside the map. A map of 101 rows is too small even at
// seed 0, and an X or Z extent of 7 fails where 8 passes.
INSTANTIATE_TEST_SUITE_P(Cases, SeedSectionLimits,
                         ::testing::Values(SectionCase{0, 1, 8, 200, 8, true}, SectionCase{98, 1, 8, 200, 8, true},
                                           SectionCase{99, 1, 8, 200, 8, false}, SectionCase{-1, 1, 8, 200, 8, false},
                                           SectionCase{101, -1, 8, 200, 8, true},
                                           SectionCase{100, -1, 8, 200, 8, false},
                                           SectionCase{199, -1, 8, 200, 8, true},
                                           SectionCase{200, -1, 8, 200, 8, false},
                                           SectionCase{0, 1, 8, 101, 8, false}, SectionCase{0, 1, 7, 200, 8, false},
                                           SectionCase{0, 1, 8, 200, 7, false},
                                           SectionCase{150, -1, 64, 200, 64, true}));

}  // namespace
