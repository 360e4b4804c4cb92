// The PDB atom records and Prennock's PDB writer.
#include <gtest/gtest.h>

#include "tests/filament/SeedFinderMaps.h"

namespace {

// The exact standard-output text of a successful writeInPDBFormat call; the tests compare it byte
// for byte, including its spelling.
const std::string completionLine = "Writting to PDB format is complete\n";

// Builds one expected record. Only the 24-character coordinate block varies, so every point gets
// serial 235, atom CB, residue THR A 100, occupancy 1.00, B-factor 15.54 and element C. The
// lengths work out as 30 characters of prefix, 24 of coordinates and 25 of suffix including the
// newline, which gives 79.
std::string record(const std::string& coordinates) {
    return "ATOM    235  CB  THR A 100    " + coordinates + "  1.00 15.54           C\n";
}

// Each coordinate is right-aligned in eight characters with two decimals: -2.25 becomes "   -2.25"
// and 300 becomes "  300.00". The substring checks pin each field to its column.
TEST(PdbRecords, FixedIdentityAndCoordinatesInFieldsOfEight) {
    TempDir dir;
    MRC map;
    const std::string path = dir.file("points.pdb");
    const std::string printed = captureStdout([&] { map.writeInPDBFormat(path, {{1.5f, -2.25f, 300}}); });
    EXPECT_EQ(printed, completionLine);
    const std::string text = readWholeFile(path);
    EXPECT_EQ(text, record("    1.50   -2.25  300.00"));
    ASSERT_EQ(text.size(), 79u);
    EXPECT_EQ(text.substr(0, 4), "ATOM");
    EXPECT_EQ(text.substr(6, 5), "  235");
    EXPECT_EQ(text.substr(11, 4), "  CB");
    EXPECT_EQ(text.substr(17, 3), "THR");
    EXPECT_EQ(text.substr(21, 1), "A");
    EXPECT_EQ(text.substr(22, 4), " 100");
    EXPECT_EQ(text.substr(30, 24), "    1.50   -2.25  300.00");
    EXPECT_EQ(text.substr(54, 6), "  1.00");
    EXPECT_EQ(text.substr(60, 6), " 15.54");
    EXPECT_EQ(text.substr(77, 1), "C");
}

// A value wider than eight characters widens its field rather than being cut, which shifts every
// later column: -12345.68 takes nine characters. 99999.99 and -9999.99 fill eight each, so they
// abut with no space. Rounding follows the float value, so 2.675f prints 2.67 and -0.004f keeps
// its sign as -0.00.
TEST(PdbRecords, WideCoordinatesWidenTheirFieldAndRoundAsFixedPointDoes) {
    struct Case {
        Coordinate point;
        std::string coordinates;
    };
    const Case cases[] = {
        {{-12345.678f, 0, 0.005f}, "-12345.68    0.00    0.00"},  // 0.005f lies below 0.005
        {{123456792.0f, 1e-3f, -0.004f}, "123456792.00    0.00   -0.00"},
        {{99999.99f, -9999.99f, 2.675f}, "99999.99-9999.99    2.67"},
    };
    // Each case gets a fresh directory and map, so no file carries over from an earlier case.
    for (const Case& c : cases) {
        TempDir dir;
        MRC map;
        const std::string path = dir.file("wide.pdb");
        captureStdout([&] { map.writeInPDBFormat(path, {c.point}); });
        EXPECT_EQ(readWholeFile(path), record(c.coordinates));
    }
}

// Two points give two records in list order. An empty list still prints the completion line and
// leaves the file empty.
TEST(PdbRecords, OneRecordPerPointInListOrderAndNothingForNoPoints) {
    TempDir dir;
    MRC map;
    const std::string two = dir.file("two.pdb");
    const std::string none = dir.file("none.pdb");
    // The file is filled first, so an empty result shows that the writer truncates the file rather
    // than leaving it as it was.
    writeWholeFile(none, "old content");
    EXPECT_EQ(captureStdout([&] { map.writeInPDBFormat(two, {{1, 2, 3}, {4, 5, 6}}); }), completionLine);
    EXPECT_EQ(readWholeFile(two), record("    1.00    2.00    3.00") + record("    4.00    5.00    6.00"));
    EXPECT_EQ(captureStdout([&] { map.writeInPDBFormat(none, {}); }), completionLine);
    EXPECT_EQ(readWholeFile(none), "");
}

TEST(PdbWriterPrennockDeathTest, AFileThatCanNotBeWrittenEndsTheRun) {
    TempDir dir;
    MRC map;
    const std::string path = fullDeviceLink(dir, "full.pdb");
    // The pattern is anchored at both ends, so the write-failure message with the path must be the
    // whole of standard error.
    EXPECT_FAILS_WITH(map.writeInPDBFormat(path, {{1, 2, 3}}), "^Can not write output file .*full.pdb\n$");
}

// A missing parent directory makes the open fail: the process exits with code 1 and prints its
// message on standard output, which is captured around EXPECT_EXIT and matched in full.
TEST(PdbWriterPrennockDeathTest, AFileThatCanNotBeCreatedEndsTheRun) {
    TempDir dir;
    MRC map;
    const std::string path = dir.file("missing/points.pdb");
    const std::string printed = captureStdout(
        [&] { EXPECT_EXIT(map.writeInPDBFormat(path, {{1, 2, 3}}), testing::ExitedWithCode(1), ""); });
    EXPECT_EQ(printed, "Can not open output file " + path + "\n");
}

}  // namespace
