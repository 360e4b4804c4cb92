#include "mapcore/output/Interrupts.h"

#include "mapcore/output/FilesBeingWritten.h"

namespace {

// The interrupts, and SIGTTOU: a notice written meanwhile by a background job on a terminal that stops
// background writers (stty tostop) then goes out instead of stopping the run with the interrupts held.
sigset_t heldBackSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int interrupt : interruptSignals) sigaddset(&set, interrupt);
    sigaddset(&set, SIGTTOU);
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
    action.sa_mask = heldBackSet();
    for (int interrupt : interruptSignals) {
        struct sigaction before {};
        if (sigaction(interrupt, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            sigaction(interrupt, &action, nullptr);
    }
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

InterruptsHeldBack::InterruptsHeldBack() {
    const sigset_t heldBack = heldBackSet();
    sigprocmask(SIG_BLOCK, &heldBack, &before_);
}

InterruptsHeldBack::~InterruptsHeldBack() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
