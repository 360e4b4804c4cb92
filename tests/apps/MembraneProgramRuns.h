#pragma once

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "mapcore/MRC.h"
#include "tests/support/Console.h"
#include "tests/support/Programs.h"
#include "tests/support/TestMaps.h"

// What the map reading of the membrane programs prints for this map: banner and description.
inline std::string mapReadingLines(const std::string& mapPath) {
    MRC map;
    return captureStdout([&] { map.readMRCFile(mapPath); });
}

// The lines of one traced point list, before its best-segment line.
inline std::string tracingLines(const std::string& minimum) {
    return "-------------------------------------------\n\nTracing start.........\n"
           "Phase 1: tracing using only density\nminimum density: " +
           minimum + "\nPhase-1 completed.\n\n";
}

// The names of the files in a folder, sorted.
inline std::vector<std::string> fileNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A fresh output folder inside dir.
inline std::string outputFolder(const TempDir& dir, const std::string& name) {
    const std::string folder = dir.file(name);
    std::filesystem::create_directory(folder);
    return folder;
}

// A phantom map with two membranes (and, when asked, the cluster file of membrane k at the seed row).
inline void writePhantom(const std::string& mapPath, const std::vector<std::string>& options) {
    std::vector<std::string> arguments = {"--membranes"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(mapPath);
    const ProgramRun run = runProgram("phantom", arguments);
    if (run.exitStatus != 0) throw std::runtime_error("phantom failed: " + run.output);
}
