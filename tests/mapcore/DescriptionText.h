/*
 * Supplies a test map header that sets the described fields to values that print in telling ways,
 * together with the exact text the map reader prints for it without a heading. Reading tests
 * compare that printed description verbatim.
 */
#pragma once

#include <string>

#include "tests/support/TestMaps.h"

// A header whose description exercises every line, and the lines it gives (without a heading).
inline TestMapHeader describedHeader() {
    TestMapHeader header{.nx = 3, .ny = 4, .nz = 2};
    header.nxStart = -1;
    header.nyStart = 2;
    header.nzStart = 0;
    header.mx = 6;
    header.my = 8;
    header.mz = 4;
    header.xLength = 7.5f;
    // yLength has more digits than the stream's default six significant digits, so it prints as
    // 1234.57. Likewise dMax 2000000 prints as 2e+06 and dMean as 0.333333.
    header.yLength = 1234.5678f;
    header.zLength = 0.125f;
    header.dMin = -1.5f;
    header.dMax = 2000000;
    header.dMean = 0.333333333f;
    // extra[0] and extra[24] mark the first and last of the 25 extra words, which print
    // space-separated with a trailing space.
    header.extra[0] = 7;
    header.extra[24] = -3;
    header.xOrigin = 1.5f;
    header.yOrigin = -2;
    header.zOrigin = 0;
    header.rms = 0.25f;
    header.nlabl = 1;
    return header;
}

// Mode, angles, axes, ispg, nsymbt, the map word and the machine stamp are not set by
// describedHeader, so their lines carry whatever TestMapHeader starts with.
inline std::string describedHeaderLines() {
    return "nx, ny, nz: 3,4,2\n"
           "mode: 2\n"
           "nxStart, nyStart, nzStart: -1,2,0\n"
           "mx, my, mz: 6,8,4\n"
           "xLength, yLength, zLength: 7.5,1234.57,0.125\n"
           "alpha, beta, gamma: 90,90,90\n"
           "mapc, mapr, maps: 1,2,3\n"
           "dMin, dMax, dMean: -1.5,2e+06,0.333333\n"
           "ispg: 1\n"
           "nsymbt: 0\n"
           "7 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 -3 \n"
           "xOrigin, yOrigin, zOrigin: 1.5,-2,0\n"
           "map: MAP \n"
           "machineStamp: 16708\n"
           "rms: 0.25\n"
           "nlabl: 1\n"
           "-------------------------------------------\n"
           "\n";
}
