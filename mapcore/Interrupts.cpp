/*
 * Installs a handler for the interrupt signals that removes the files being written, then ends the
 * process by the same signal; InterruptsHeldBack blocks those signals while it lives and restores
 * the earlier mask.
 */
#include "mapcore/Interrupts.h"

#include "mapcore/FilesBeingWritten.h"

namespace {

sigset_t interruptSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : interruptSignals) sigaddset(&set, signal);
    return set;
}

void removeFilesAndEndBySignal(int signal) {
    removeFilesBeingWrittenOnSignal();
    ::signal(signal, SIG_DFL);
    raise(signal);  // held until the handler returns, then ends the process as the signal would have
}

}  // namespace

void installInterruptHandlers() {
    struct sigaction action {};
    action.sa_handler = removeFilesAndEndBySignal;
    action.sa_mask = interruptSet();
    for (int signal : interruptSignals) {
        struct sigaction before {};
        // A signal already ignored on entry, as under nohup, stays ignored.
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            sigaction(signal, &action, nullptr);
    }
    // So that a closed pipe or a file size limit fails a write rather than ending the run.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

InterruptsHeldBack::InterruptsHeldBack() {
    const sigset_t interrupts = interruptSet();
    sigprocmask(SIG_BLOCK, &interrupts, &before_);
}

InterruptsHeldBack::~InterruptsHeldBack() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
