#pragma once

#include <string>

#include "mapcore/MRC.h"
#include "tests/support/Console.h"
#include "tests/support/TestMaps.h"

// Writes a test map into dir and reads it into map; the reading's output is dropped.
inline void loadVelquistMap(MRC& map, const TempDir& dir, const TestMapHeader& header, const DensityFunction& density,
                            const std::string& name = "map.mrc") {
    const std::string path = dir.file(name);
    writeTestMap(path, header, density);
    captureStdout([&] { map.readMRCFile(path); });
}

inline TestMapHeader mapOfSize(int nx, int ny, int nz) {
    TestMapHeader header;
    header.nx = nx;
    header.ny = ny;
    header.nz = nz;
    return header;
}
