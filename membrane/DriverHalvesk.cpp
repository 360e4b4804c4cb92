/*
 * Traces point lists read from cmm files instead of detecting them. It checks the direction, reads
 * the map, reads the listed files in order and traces each list on this same map.
 */
#include <iostream>

#include "mapcore/MRC.h"
#include "membrane/MembraneArguments.h"
#include "membrane/MembraneSettings.h"
#include "membrane/MembraneTracing.h"

// Halvesk's driver: traces every cluster file on the map given, cluster i written as <i>_<segment>_.cmm.
void MRC::DetectAndTraceMembrane(std::string mrcFilepath, int, int directionOfMembrane, std::string outputDirectory,
                                 std::vector<std::string> CMMFiles) {
    // Checked before the map is read, so a bad direction ends the run without reading the map.
    rejectInvalidDirection(directionOfMembrane);
    readMRCFile(mrcFilepath);
    membraneDirection = static_cast<MembraneDirection>(directionOfMembrane);
    outputDirectory += "/";
    std::cout << outputDirectory;

    std::vector<PointList> membraneSeedPointsCluster;
    // Lists follow argument order, so the index given to tracing is the file's position in
    // CMMFiles.
    for (const std::string& name : CMMFiles) {
        PointList cluster;
        readCoordinateFromCMMFile(cluster, name);
        membraneSeedPointsCluster.push_back(cluster);
    }
    for (std::size_t i = 0; i < membraneSeedPointsCluster.size(); ++i)
        traceNWriteMembraneCluster(*this, membraneSeedPointsCluster[i], static_cast<int>(i), outputDirectory);
}
