#pragma once

#include <string>

#include "filament/FilamentSettings.h"

// The three marker files of filament i under the run's output prefixes.
inline std::string tracedFilamentFile(int i) {
    return filamentOutputFilenameAfterTracing + std::to_string(i) + ".cmm";
}
inline std::string retracedFilamentFile(int i) {
    return filamentOutputFilenameAfterBacktracking + std::to_string(i) + ".cmm";
}
inline std::string smoothedFilamentFile(int i) {
    return filamentOutputFilenameAfterSmoothing + std::to_string(i) + ".cmm";
}
