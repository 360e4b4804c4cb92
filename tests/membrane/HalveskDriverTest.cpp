#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mapcore/MRC.h"
#include "tests/support/Console.h"

namespace {

// The direction is checked before the map is read: a missing map gives no "Can not open" message.
class HalveskDriverDirection : public ::testing::TestWithParam<int> {};

TEST_P(HalveskDriverDirection, OtherThanOneOrMinusOneIsRejectedBeforeTheMapIsRead) {
    MRC map;
    EXPECT_FAILS_WITH(map.DetectAndTraceMembrane("/nonexistent/map.mrc", 0, GetParam(), "/nonexistent", {"a.cmm"}),
                      "^ERROR: Invalid direction " + std::to_string(GetParam()) + ":");
}

INSTANTIATE_TEST_SUITE_P(Cases, HalveskDriverDirection, ::testing::Values(0, 2, -3));

}  // namespace
