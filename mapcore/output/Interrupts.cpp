#include "mapcore/output/Interrupts.h"

#include "mapcore/output/FilesBeingWritten.h"

namespace {

sigset_t interruptSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int interrupt : interruptSignals) sigaddset(&set, interrupt);
    return set;
}

void removeFilesAndEndBySignal(int interrupt) {
    removeFilesBeingWrittenOnSignal();
    signal(interrupt, SIG_DFL);
    raise(interrupt);  // held until the handler returns, then ends the process as the signal would have
}

}  // namespace

void installInterruptHandlers() {
    struct sigaction action {};
    action.sa_handler = removeFilesAndEndBySignal;
    action.sa_mask = interruptSet();
    for (int interrupt : interruptSignals) {
        struct sigaction before {};
        if (sigaction(interrupt, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            sigaction(interrupt, &action, nullptr);
    }
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

InterruptsHeldBack::InterruptsHeldBack() {
    const sigset_t interrupts = interruptSet();
    sigprocmask(SIG_BLOCK, &interrupts, &before_);
}

InterruptsHeldBack::~InterruptsHeldBack() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
