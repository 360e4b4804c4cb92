#pragma once

#include <string>

// What the fuzz targets' failure function throws in place of ending the process, so that a target
// sees the message of a refused input and goes on with the next input.
struct Refusal {
    std::string message;
};
