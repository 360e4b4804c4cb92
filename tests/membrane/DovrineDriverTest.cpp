/*
 * Runs DetectAndTraceMembrane on a 16 x 130 x 8 map of zeros and checks both its output and its
 * argument checks. With seed section 10 and direction 1, the run frees the input cube, leaves the
 * global direction at Ascending and ends with two empty-list tracings after "Cluster size: 0".
 * Direction 0 fails before anything is printed, so the map is never opened. Seed 29 fails only
 * after the map is read, because its limit of 0 to 28 depends on the map's 130 rows.
 */
#include <gtest/gtest.h>

#include <string>

#include "mapcore/MRC.h"
#include "membrane/MembraneSettings.h"
#include "tests/support/Console.h"
#include "tests/support/TestMaps.h"

namespace {

TestMapHeader emptyMapHeader() {
    TestMapHeader header{.nx = 16, .ny = 130, .nz = 8};
    return header;
}

const std::string emptyListTracing =
    "-------------------------------------------\n\nTracing start.........\n"
    "Phase 1: tracing using only density\nminimum density: 0\nPhase-1 completed.\n\nDone, best segment:-1\n";

TEST(DovrineDriver, ReleasesTheInputCubeAndTracesMissingListsAsEmptyOnes) {
    TempDir dir;
    const std::string mapPath = dir.file("zeros.mrc");
    writeTestMap(mapPath, emptyMapHeader(), [](int, int, int) { return 0.0f; });
    MRC map;
    const std::string output = captureStdout([&] { map.DetectAndTraceMembrane(mapPath, 10, 1, dir.path()); });
    // A map of zeros yields no point list at all: both positions are traced as empty lists.
    EXPECT_NE(output.find("Cluster size: 0\n" + emptyListTracing + emptyListTracing), std::string::npos) << output;
    // The two tracings are the very end of the output: the distance from their last match to the
    // end equals their combined length.
    EXPECT_EQ(output.size() - output.rfind(emptyListTracing + emptyListTracing), 2 * emptyListTracing.size());
    EXPECT_FALSE(map.cube.isAllocated()) << "only the averaging reads the input cube";
    EXPECT_EQ(membraneDirection, Ascending);
    membraneDirection = static_cast<MembraneDirection>(0);
}

TEST(DovrineDriver, AnInvalidDirectionIsRejectedBeforeTheMapIsRead) {
    MRC map;
    EXPECT_FAILS_WITH(map.DetectAndTraceMembrane("/nonexistent/map.mrc", 150, 0, "/nonexistent"),
                      "^ERROR: Invalid direction 0:");
}

TEST(DovrineDriver, ASeedSectionOutsideTheDetectionLimitsIsRejectedRightAfterTheMapIsRead) {
    TempDir dir;
    const std::string mapPath = dir.file("zeros.mrc");
    writeTestMap(mapPath, emptyMapHeader(), [](int, int, int) { return 0.0f; });
    MRC map;
    EXPECT_FAILS_WITH(map.DetectAndTraceMembrane(mapPath, 29, 1, dir.path()),
                      "Reading MRC file: .*-------------------------------------------\n\n"
                      "ERROR: Invalid Y index 29 for direction 1: it must lie from 0 to 28 on a map with 130 rows\n$");
}

}  // namespace
