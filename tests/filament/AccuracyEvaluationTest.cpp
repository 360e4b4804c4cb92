/*
 * Drives MRC::readAndCalculateAccuracy, which reads each smoothed filament file and its reference
 * file. It steps through map rows from mrcBeginY toward mrcEndY and turns each row into a Y
 * coordinate through the map header. Wherever both filaments span that Y, it adds up the X
 * distance between them. For each filament it prints the total, the count of rows, their average
 * and the largest distance, then the mean of the averages over all filaments. The fixture loads a
 * map and starts a tracer run; each test then sets the row range and file prefixes through
 * globals, writes the marker files and evaluates.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "filament/AccuracyEvaluation.h"
#include "tests/filament/SkelmarFixture.h"

namespace {

// A hand-made marker file holding the points (X, Y, Z).
void writeFilament(const std::string& path, const PointList& points) {
    // Markers only, with no links and a fixed colour and radius; only the coordinates matter to
    // the evaluation.
    std::ostringstream text;
    text << "<marker_set name=\"Filament_hand\">\n";
    for (std::size_t i = 0; i < points.size(); ++i)
        text << "<marker id=\"" << i << "\" x=\"" << points[i].xCor << "\" y=\"" << points[i].yCor << "\" z=\""
             << points[i].zCor << "\" r=\"1\" g=\"0\" b=\"0\" radius=\"30\"/>\n";
    text << "</marker_set>";
    writeWholeFile(path, text.str());
}

class AccuracyEvaluation : public ::testing::Test {
protected:
    // A map of ny rows whose row y lies at Y = (y + nyStart) * apixY + yOrigin.
    void load(int ny, int nyStart, float apixY, float yOrigin, int direction, int filaments) {
        // A 4 x ny x 4 map; yLength = apixY * ny gives a voxel size of apixY along Y.
        TestMapHeader header;
        header.nx = 4;
        header.ny = ny;
        header.nz = 4;
        header.nyStart = nyStart;
        header.yLength = apixY * ny;
        header.yOrigin = yOrigin;
        // Every voxel is 1, since only the header's Y geometry is used here.
        loadTestMap(map, dir, header, [](int, int, int) { return 1.0f; });
        // Sets the tracing direction and the number of filaments the evaluation loops over.
        startTracerRun(dir, direction, filaments);
        // Reference files are read as this prefix plus the filament number and ".cmm".
        experimentalFilamentFilename = dir.file("reference_");
    }

    void writeSmoothed(int i, const PointList& points) { writeFilament(smoothedFilamentFile(i), points); }
    void writeReference(int i, const PointList& points) {
        writeFilament(experimentalFilamentFilename + std::to_string(i) + ".cmm", points);
    }

    std::string evaluate() {
        // The evaluation prints its results, so the captured text is what the tests compare.
        return captureStdout([&] { map.readAndCalculateAccuracy(); });
    }

    TempDir dir;
    MRC map;
};

// The line of a filament with no counted row: 0 / 0 and the start value of maxDistance.
std::string uncountedLine(int i) {
    return "filament: " + std::to_string(i) + " is total: 0 nofPoint: 0 avg: nan maxDistance: -1e+08\n\n";
}

// The text with every "-nan" written as "nan": the sign of 0 / 0 depends on the processor.
std::string withUnsignedNan(std::string text) {
    // Each hit erases the "-". The next search starts at the same place, now the "n", and moves
    // past it.
    for (std::size_t at = text.find("-nan"); at != std::string::npos; at = text.find("-nan", at)) text.erase(at, 1);
    return text;
}

TEST_F(AccuracyEvaluation, CountsOnlyRowsInsideBothSpansAndAveragesOverFilaments) {
    load(10, 0, 1, 0, 1, 2);
    mrcBeginY = 0;
    mrcEndY = 9;  // rows 0 to 8
    // Smoothed filament 0 spans Y 2 to 6, its reference Y 0 to 4: rows 2, 3 and 4 count.
    writeSmoothed(0, {{10, 2, 0}, {14, 6, 0}});
    // Smoothed X is 10 + (Y - 2) and reference X is 11, so the distances 1, 0, 1 give total 2,
    // average 0.666667 and maximum 1.
    writeReference(0, {{11, 0, 0}, {11, 4, 0}});
    // Filament 1: the reference starts at row 5, so rows 5 to 8 count, each 2 apart; Z takes no part.
    writeSmoothed(1, {{20, 0, 3}, {20, 9, 3}});
    writeReference(1, {{22, 5, 7}, {22, 9, 7}});
    // The final figure is the mean of the two averages, (0.666667 + 2) / 2 = 1.33333, not 10 over
    // 7 rows.
    EXPECT_EQ(evaluate(),
              "filament: 0 is total: 2 nofPoint: 3 avg: 0.666667 maxDistance: 1\n\n"
              "filament: 1 is total: 8 nofPoint: 4 avg: 2 maxDistance: 2\n\n"
              "Average Error For 2 Filaments: 1.33333\n");
}

TEST_F(AccuracyEvaluation, DescendingRowsMapThroughStartVoxelSizeAndOriginAndStopBeforeTheEndRow) {
    // Row r lies at Y = (r + 1) * 2 - 3, so for example row 8 lies at Y 15.
    load(12, 1, 2, -3, -1, 1);
    mrcBeginY = 8;
    mrcEndY = 1;  // rows 8 down to 2, at Y 15, 13, ..., 3; row 1 (Y 1) is not sampled
    writeSmoothed(0, {{5, 1, 0}, {5, 15, 0}});
    writeReference(0, {{7, 1, 0}, {9, 11, 0}});  // X 7 at Y 1, rising by 1 every 5
    // Rows at Y 11, 9, 7, 5 and 3 count: |5 - x| = 2 + (Y - 1) / 5.
    const float d[] = {4, 2 + 8 / 5.0f, 2 + 6 / 5.0f, 2 + 4 / 5.0f, 2 + 2 / 5.0f};
    float total = 0;
    for (float v : d) total += v;
    // Built with float arithmetic and default stream formatting, so the expected digits match the
    // printed ones.
    std::ostringstream expected;
    expected << "filament: 0 is total: " << total << " nofPoint: 5 avg: " << total / 5.0f
             << " maxDistance: " << d[0] << "\n\n"
             << "Average Error For 1 Filaments: " << total / 5.0f << "\n";
    EXPECT_EQ(evaluate(), expected.str());
}

struct UncountedCase {
    const char* name;
    bool smoothedFile;  // false: missing
    bool referenceFile;
    PointList smoothed;
    PointList reference;
    int beginY, endY;
};

TEST_F(AccuracyEvaluation, FilamentWithoutCountedRowGivesNotANumber) {
    const PointList span = {{3, 0, 0}, {3, 9, 0}};
    // All seven cases leave no counted row: spans that miss, empty or missing files, or a begin
    // row at or past the end row in an upward run.
    const UncountedCase cases[] = {
        {"spans that do not meet", true, true, {{3, 0, 0}, {3, 3, 0}}, {{4, 5, 0}, {4, 9, 0}}, 0, 9},
        {"empty smoothed file", true, true, {}, span, 0, 9},
        {"empty reference file", true, true, span, {}, 0, 9},
        {"missing smoothed file", false, true, {}, span, 0, 9},
        {"missing reference file", true, false, span, {}, 0, 9},
        {"begin row at the end row", true, true, span, span, 5, 5},
        {"begin row past the end row", true, true, span, span, 7, 5},
    };
    for (const UncountedCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseDir;
        load(10, 0, 1, 0, 1, 1);
        // Each case writes into its own folder, so files from a previous case cannot be read. load
        // resets the reference prefix, hence it is set again.
        filamentOutputFilenameAfterSmoothing = caseDir.file("smoothed_");
        experimentalFilamentFilename = caseDir.file("reference_");
        mrcBeginY = c.beginY;
        mrcEndY = c.endY;
        if (c.smoothedFile) writeSmoothed(0, c.smoothed);
        if (c.referenceFile) writeReference(0, c.reference);
        std::string missing;
        if (!c.smoothedFile) missing += "Can not open binary input file " + smoothedFilamentFile(0) + "\n";
        if (!c.referenceFile)
            missing += "Can not open binary input file " + experimentalFilamentFilename + "0.cmm\n";
        const std::string output = evaluate();
        // Missing files are reported first, and the run goes on to print the usual lines.
        EXPECT_EQ(output.substr(0, missing.size()), missing);
        EXPECT_EQ(withUnsignedNan(output.substr(missing.size())),
                  uncountedLine(0) + "Average Error For 1 Filaments: nan\n");
    }
}

TEST_F(AccuracyEvaluation, NoFilamentGivesOnlyTheAverageOfNoFilaments) {
    load(10, 0, 1, 0, 1, 0);
    // With no filament the average is 0 / 0, which is NaN.
    EXPECT_EQ(withUnsignedNan(evaluate()), "Average Error For 0 Filaments: nan\n");
}

TEST(FilamentErrorOrder, ComparesErrorsAndIsFalseForNotANumber) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float first, second;
        bool less;
    };
    const Case cases[] = {{1, 2, true},    {2, 1, false},   {1, 1, false},    {-3, 0, true},
                          {nan, 1, false}, {1, nan, false}, {nan, nan, false}};
    // Only the error value decides the order, not the IDs 7 and 3, and any NaN gives false.
    for (const Case& c : cases)
        EXPECT_EQ(sortBasedOnError({7, c.first}, {3, c.second}), c.less) << c.first << " " << c.second;
}

TEST(XZDistance, IgnoresYAndComputesInSinglePrecision) {
    struct Case {
        Coordinate first, second;
        float distance;
    };
    const Case cases[] = {
        {{3, 0, 4}, {0, 0, 0}, 5},
        {{1, -50, 2}, {1, 80, 2}, 0},
        {{-1, 5, -1}, {2, 6, 3}, 5},
        {{0.1f, 0, 0.2f}, {0, 0, 0}, std::sqrt(0.1f * 0.1f + 0.2f * 0.2f)},
    };
    // The check is exact equality and the expected value is computed in float, so the result must
    // match a single-precision computation bit for bit.
    for (const Case& c : cases) EXPECT_EQ(calculateDistance(c.first, c.second), c.distance);
}

}  // namespace
