#include "mapcore/Failure.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>

#include "mapcore/FilesBeingWritten.h"
#include "mapcore/LargeBlock.h"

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
[[noreturn]] void endForLackOfMemory(const char* message) {
    removeFilesBeingWritten();
    exitWithError(message);
}

void removeFilesAndEndBySignal(int signal) {
    removeFilesBeingWrittenOnSignal();
    ::signal(signal, SIG_DFL);
    raise(signal);  // held until the handler returns, then ends the process as the signal would have
}

// A signal ignored when the program starts (nohup, a background job) stays ignored.
void removeFilesOnInterrupt() {
    struct sigaction action {};
    action.sa_handler = removeFilesAndEndBySignal;
    sigemptyset(&action.sa_mask);
    for (int signal : interruptSignals) sigaddset(&action.sa_mask, signal);
    for (int signal : interruptSignals) {
        struct sigaction before {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            sigaction(signal, &action, nullptr);
    }
}

}  // namespace

void exitWithError(std::string_view message) {
    std::cout << message << std::endl;
    standardOutputWritten();
    std::exit(1);
}

int finishRun(int exitStatus) { return standardOutputWritten() ? exitStatus : 1; }

int runEndingCleanly(int (*body)(int argc, char* argv[]), int argc, char* argv[]) {
    removeFilesOnInterrupt();
    signal(SIGPIPE, SIG_IGN);
    try {
        return body(argc, argv);
    } catch (const MemoryShortage& shortage) {
        endForLackOfMemory(shortage.what());
    } catch (const std::bad_alloc&) {
        endForLackOfMemory("Not enough memory for the run to go on");
    }
}
