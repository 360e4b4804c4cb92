/*
 * Reads the leading command line arguments and checks them against the map before detection. Every
 * failed check ends the run through exitWithError, with a message that names the allowed values.
 */
#include "membrane/MembraneArguments.h"

#include <cctype>
#include <climits>
#include <cstdint>

#include "mapcore/output/Failure.h"

namespace {

constexpr int tileSize = 8;
constexpr int slabRowsBeyondSection = 101;

}  // namespace

std::optional<MembraneArguments> readMembraneArguments(int argc, const char* const argv[]) {
    // argc counts the program name, so four arguments need argc of at least 5 before argv[1] to
    // argv[4] are read.
    if (argc <= 4) return std::nullopt;
    return MembraneArguments{argv[1], argv[2], integerArgument(argv[3]), integerArgument(argv[4])};
}

int integerArgument(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    bool negative = false;
    // A sign counts only when it comes directly before the digits; a sign with no digits after it
    // gives 0.
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    std::int64_t magnitude = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at)
        if (magnitude <= INT_MAX) magnitude = magnitude * 10 + (text[at] - '0');
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

void rejectInvalidDirection(int directionOfMembrane) {
    if (directionOfMembrane == 1 || directionOfMembrane == -1) return;
    exitWithError("ERROR: Invalid direction " + std::to_string(directionOfMembrane) +
                  ": it must be 1 (Ascending) or -1 (Descending)");
}

void rejectSeedSectionOutsideDetectionLimits(int yCrossSectionOfMembraneSeed, int directionOfMembrane, int nx, int ny,
                                             int nz) {
    if (nx < tileSize || nz < tileSize)
        exitWithError("ERROR: The map has " + std::to_string(nx) + " voxels along X and " + std::to_string(nz) +
                      " along Z; the seed detection needs at least 8 along each");
    // Ascending needs 101 rows above the seed section and descending needs 101 below it. For
    // example, ny = 300 ascending allows Y from 0 to 198.
    const int lowest = directionOfMembrane == 1 ? 0 : slabRowsBeyondSection;
    const int highest = directionOfMembrane == 1 ? ny - 1 - slabRowsBeyondSection : ny - 1;
    if (yCrossSectionOfMembraneSeed < lowest || yCrossSectionOfMembraneSeed > highest)
        exitWithError("ERROR: Invalid Y index " + std::to_string(yCrossSectionOfMembraneSeed) + " for direction " +
                      std::to_string(directionOfMembrane) + ": it must lie from " + std::to_string(lowest) + " to " +
                      std::to_string(highest) + " on a map with " + std::to_string(ny) + " rows");
}
