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

// Holds back a set of signals over a few steps that must not be split: one that arrives in between is handled
// as the holder ends.
class SignalsHeldBack {
public:
    explicit SignalsHeldBack(const sigset_t& signals);
    ~SignalsHeldBack();
    SignalsHeldBack(const SignalsHeldBack&) = delete;
    SignalsHeldBack& operator=(const SignalsHeldBack&) = delete;

private:
    sigset_t before_;
};

// The interrupt signals held back. SIGTTOU is held back too, as it is in the handler, so that no write made
// there stops the run by job control.
class InterruptsHeldBack : public SignalsHeldBack {
public:
    InterruptsHeldBack();
};

// SIGTTOU alone held back, over a write that may wait for a terminal: a background job on a terminal that
// stops background writers (stty tostop) then writes instead of stopping mid-write, while an interrupt still
// ends the wait.
class BackgroundStopHeldBack : public SignalsHeldBack {
public:
    BackgroundStopHeldBack();
};
