#pragma once

#include <string>

#include "mapcore/MRC.h"

// Skelmar's own filament files (traced, retraced, smoothed): written in the Skelmar style when made, and
// read back from the points of what was written. The files of this run are kept by one object that lives
// as long as the process; files Skelmar did not write, such as the seed file, are read from the disk.

// Writes the file as MRC::writeDataInCMMFormat does, ending the run when it cannot be written.
void writeFilamentFile(const std::string& outputFile, const PointList& points, const std::string& filamentName,
                       int dataID);

// Appends the points of the file as MRC::readCoordinateFromCMMFile reads it from the disk.
void readFilamentFile(MRC& map, const std::string& inputFile, PointList& points);
