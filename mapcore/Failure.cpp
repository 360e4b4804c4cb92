#include "mapcore/Failure.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

// Flushes standard output, written both through the stream and by printf; false, with a line on
// standard error, when any of it could not be written.
bool standardOutputWritten() {
    std::cout.flush();
    const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout) && std::cout.good();
    if (!written) std::cerr << "Can not write standard output" << std::endl;
    return written;
}

}  // namespace

void exitWithError(const std::string& message) {
    std::cout << message << std::endl;
    standardOutputWritten();
    std::exit(1);
}

int finishRun(int exitStatus) { return standardOutputWritten() ? exitStatus : 1; }
