/*
 * Builds small test maps on disk in a temporary folder and reads them back through the program's
 * own reader, with its console output captured. unitMapHeader sets only the extents and leaves
 * every other field at TestMapHeader's defaults. The fills after reading reset both path arrays,
 * whether the reader allocated them or this code did.
 */
#include "tests/filament/TracerMap.h"

#include <algorithm>

#include "tests/support/Console.h"

TestMapHeader unitMapHeader(int nx, int ny, int nz) {
    TestMapHeader header;
    header.nx = nx;
    header.ny = ny;
    header.nz = nz;
    return header;
}

void loadTracerMap(MRC& map, const TestMapHeader& header, const DensityFunction& density) {
    TempDir dir;
    const std::string path = dir.file("map.mrc");
    writeTestMap(path, header, density);
    captureStdout([&] {
        map.readMRCFile(path);
        if (!map.pathDensity.hasShape(header.nx, header.ny, header.nz)) {
            map.pathDensity.allocate(header.nx, header.ny, header.nz, static_cast<float>(VOEXL_PATH_DENSITY));
            map.path.allocate(header.nx, header.ny, header.nz, VOXEL_PARENT);
        }
        map.normalizeDensity();
    });
    map.pathDensity.fill(static_cast<float>(VOEXL_PATH_DENSITY));
    map.path.fill(VOXEL_PARENT);
}
