#pragma once

#include <signal.h>

// The signals that end a run from outside (a user, a timeout, a scheduler's limits): each removes the files
// being written and then ends the run as it would have (SIGQUIT and SIGXCPU with a core dump).
inline constexpr int interruptSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGALRM, SIGPOLL,
                                           SIGUSR1, SIGUSR2, SIGVTALRM, SIGXCPU, SIGPROF};

// Installs the handler of every interrupt signal that is not ignored at start (nohup, a background job), and
// ignores SIGPIPE and SIGXFSZ, so that a closed pipe or a file-size limit is a failed write, not the end of
// the run.
void installInterruptHandlers();

// Holds back the interrupt signals over a few steps that must not be split: one that arrives in between
// is handled as the holder ends. SIGTTOU is held back too, as it is in the handler, so that no write made
// there stops the run by job control.
class InterruptsHeldBack {
public:
    InterruptsHeldBack();
    ~InterruptsHeldBack();
    InterruptsHeldBack(const InterruptsHeldBack&) = delete;
    InterruptsHeldBack& operator=(const InterruptsHeldBack&) = delete;

private:
    sigset_t before_;
};
