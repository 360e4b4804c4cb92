#include "mapcore/output/Failure.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>

#include "mapcore/LargeBlock.h"
#include "mapcore/output/FilesBeingWritten.h"
#include "mapcore/output/Interrupts.h"
#include "mapcore/output/NoticeOutput.h"
#include "mapcore/output/StandardDescriptors.h"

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

// Files still being written when a run ends are cut off: they go before the message.
void exitWithError(std::string_view message) {
    removeFilesBeingWritten();
    std::cout << message << std::endl;
    standardOutputWritten();
    std::exit(1);
}

int finishRun(int exitStatus) { return standardOutputWritten() ? exitStatus : 1; }

int runEndingCleanly(int (*body)(int argc, char* argv[]), int argc, char* argv[]) {
    occupyClosedStandardDescriptors();
    openNoticeOutput();
    installInterruptHandlers();
    try {
        return body(argc, argv);
    } catch (const MemoryShortage& shortage) {
        exitWithError(shortage.what());
    } catch (const std::bad_alloc&) {
        exitWithError("Not enough memory for the run to go on");
    }
}
