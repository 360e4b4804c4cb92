#include "mapcore/Failure.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>

#include "mapcore/LargeBlock.h"
#include "mapcore/OutputFile.h"

namespace {

// Flushes standard output, written both through the stream and by printf; false, with a line on
// standard error, when any of it could not be written.
bool standardOutputWritten() {
    std::cout.flush();
    const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout) && std::cout.good();
    if (!written) std::cerr << "Can not write standard output" << std::endl;
    return written;
}

// The output files being written go first: cut off, they would look complete.
[[noreturn]] void endForLackOfMemory(const std::string& message) {
    removeFilesBeingWritten();
    exitWithError(message);
}

}  // namespace

void exitWithError(const std::string& message) {
    std::cout << message << std::endl;
    standardOutputWritten();
    std::exit(1);
}

int finishRun(int exitStatus) { return standardOutputWritten() ? exitStatus : 1; }

int runReportingMemoryShortage(int (*body)(int argc, char* argv[]), int argc, char* argv[]) {
    try {
        return body(argc, argv);
    } catch (const MemoryShortage& shortage) {
        endForLackOfMemory(shortage.what());
    } catch (const std::bad_alloc&) {
        endForLackOfMemory("Not enough memory for the run to go on");
    }
}
