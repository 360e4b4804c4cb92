#include "mapcore/output/Interrupts.h"

#include "mapcore/output/FilesBeingWritten.h"

namespace {

sigset_t backgroundStopSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTTOU);
    return set;
}

// The interrupts, and SIGTTOU: a notice written meanwhile by a background job on a terminal that stops
// background writers (stty tostop) then goes out instead of stopping the run with the interrupts held.
sigset_t heldBackSet() {
    sigset_t set = backgroundStopSet();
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
    action.sa_mask = heldBackSet();
    for (int interrupt : interruptSignals) {
        struct sigaction before {};
        if (sigaction(interrupt, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            sigaction(interrupt, &action, nullptr);
    }
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

SignalsHeldBack::SignalsHeldBack(const sigset_t& signals) { sigprocmask(SIG_BLOCK, &signals, &before_); }

SignalsHeldBack::~SignalsHeldBack() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

InterruptsHeldBack::InterruptsHeldBack() : SignalsHeldBack(heldBackSet()) {}

BackgroundStopHeldBack::BackgroundStopHeldBack() : SignalsHeldBack(backgroundStopSet()) {}
