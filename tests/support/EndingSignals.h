#pragma once

#include <signal.h>

// The signals that must end a run from outside, named here rather than taken from the programs' own list,
// so that a signal dropped from that list shows: a user's Ctrl-C and Ctrl-\, a hang-up, a kill, a timeout
// (timeout -s sends any of them), a scheduler's CPU-time limit and its timers, and the user signals.
inline constexpr int signalsThatEndARun[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGALRM, SIGPOLL,
                                             SIGUSR1, SIGUSR2, SIGVTALRM, SIGXCPU, SIGPROF};
