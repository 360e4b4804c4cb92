// What the preloaded failing-allocations library is told to do in a run, shared by the library, which reads
// it from SWEEP_SHIM_PLAN, and by the sweep, which spells it there; see FailingAllocations.cpp.
#pragma once

enum class ShimAction {
    Nothing,
    FailOnce,
    FailFromThereOn,
    SignalAtAllocation,
    SignalAtWrite,
    SignalAtWriteThenSecondAtRemoval,
    SignalAfterOpenOrCut,
    SignalAfterClose,
    CloseFails,
    WriteFails,
    WriteFailsThenSignalAtRemoval,
    WriteFailsThenSignalAfterNextWrite,
    WriteFailsThenEmptyingFails,
    CloseFailsThenEmptyingFails
};

// The four letters that stand for each action in a plan's text.
struct ShimActionWord {
    const char* word;
    ShimAction action;
};

inline constexpr ShimActionWord shimActionWords[] = {{"none", ShimAction::Nothing},
                                                     {"once", ShimAction::FailOnce},
                                                     {"stay", ShimAction::FailFromThereOn},
                                                     {"sigA", ShimAction::SignalAtAllocation},
                                                     {"sigW", ShimAction::SignalAtWrite},
                                                     {"sigR", ShimAction::SignalAtWriteThenSecondAtRemoval},
                                                     {"sigO", ShimAction::SignalAfterOpenOrCut},
                                                     {"sigC", ShimAction::SignalAfterClose},
                                                     {"eioC", ShimAction::CloseFails},
                                                     {"full", ShimAction::WriteFails},
                                                     {"fulR", ShimAction::WriteFailsThenSignalAtRemoval},
                                                     {"fulN", ShimAction::WriteFailsThenSignalAfterNextWrite},
                                                     {"fulE", ShimAction::WriteFailsThenEmptyingFails},
                                                     {"eioE", ShimAction::CloseFailsThenEmptyingFails}};

struct ShimPlan {
    ShimAction action = ShimAction::Nothing;
    unsigned long at = 0;  // the allocation, the write call, the open-or-cut call or the output close, from 1
    int signal = 0;
    int secondSignal = 0;  // raised at the removal after the first signal; 0 for the other actions
};
