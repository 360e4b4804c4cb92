#pragma once

#include <string>

#include "mapcore/MRC.h"
#include "tests/support/Console.h"
#include "tests/support/TestMaps.h"

// Writes a test map into dir and reads it into map, returning what the reading printed.
inline std::string loadTestMap(MRC& map, const TempDir& dir, const TestMapHeader& header,
                               const DensityFunction& density, const std::string& name = "map.mrc") {
    const std::string path = dir.file(name);
    writeTestMap(path, header, density);
    return captureStdout([&] { map.readMRCFile(path); });
}
