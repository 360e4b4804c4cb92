// Runs one program many times as child processes, each with the failing-allocations library preloaded and
// its own plan, several children at once, and hands every ended run to the caller to judge.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/sweep/ShimPlan.h"

// For messages: "allocation 000123 fails once", "SIGINT at write 000004", ...
std::string describe(const ShimPlan& plan);

struct EndedRun {
    std::string folder;  // holds out/ (the output folder), stdout, stderr and report
    int waitStatus = 0;
    bool timedOut = false;
};

// "SIGINT", "SIGQUIT", ...
std::string signalName(int signal);

// "exit 1", "killed by SIGSEGV", "timed out".
std::string describeStatus(const EndedRun& run);

// What the library reports of a run: its allocations, writes, opens-or-cuts and closes of output files since
// main started, the write it made fail and the signal it raised, if any, the file whose close the signal
// followed or whose close it made fail, and for every opening of a file under the output folder the
// allocation counts at the opening and at the closing.
struct ShimReport {
    unsigned long allocations = 0;
    unsigned long writes = 0;
    unsigned long opensAndCuts = 0;
    unsigned long outputCloses = 0;  // of descriptors opened for writing on a file under the output folder
    struct FailedWrite {
        int fd = -1;       // -1: no write failed
        std::string path;  // the file under the output folder written to; empty for another descriptor
    } failedWrite;
    int raisedSignal = 0;
    std::string closedBeforeSignal;  // the path, when a signal followed an output close
    std::string failedClose;         // the path, when an output close was made to fail
    struct Opening {
        bool forWriting;
        unsigned long openedAt, closedAt;
        std::string path;
    };
    std::vector<Opening> openings;
};

ShimReport readShimReport(const std::string& path);

// Whether a run sees /proc, or is started in a mount namespace of its own where /proc is an empty folder
// (tests/support/HiddenProc.h), so that it cannot open its standard output again.
enum class ProcView { Shown, Hidden };

// Starts the program (build/bin/<program>) with the arguments as the sweep starts each of its runs: standard
// input /dev/null, standard output on outputDescriptor, which the caller keeps and closes, standard error into
// folder/stderr, the signals that end a run at their default actions and none blocked, in the test's
// environment; withLibrary, the failing-allocations library preloaded, doing what plan says, reporting into
// folder/report and noting the openings under folder/out; and with roomTaker a descriptor of the caller's on
// the pipe that is standard output, the library's room taker (SWEEP_SHIM_ROOM_TAKER) on a copy of it. Returns
// the run's process id. A run with /proc hidden exits with status 125 where the namespace cannot be made
// (canHideProc tells beforehand).
pid_t startRunWithPlan(const std::string& program, const std::vector<std::string>& arguments, const ShimPlan& plan,
                       const std::string& folder, int outputDescriptor, bool withLibrary = true,
                       ProcView proc = ProcView::Shown, int roomTaker = -1);

class SweepRunner {
public:
    // arguments may hold "{out}", the run's output folder. Run folders are made in workFolder, all with
    // names of one length, so that every run sees paths and an environment of the same sizes and so makes
    // the same allocations.
    SweepRunner(std::string workFolder, std::string program, std::vector<std::string> arguments);

    using Prepare = std::function<void(const std::string& folder)>;
    using Judge = std::function<void(const ShimPlan& plan, const EndedRun& run)>;

    // Runs the program once for every plan, as many at a time as SWEEP_CHILDREN says (2 when it is not set),
    // the processors ctest sets aside for the test, with no core files. Before a run, prepare(folder) finds
    // its folder made with an empty out/ in it; after it, judge sees it, and then the folder is removed
    // unless keepFolders.
    void runAll(const std::vector<ShimPlan>& plans, const Prepare& prepare, const Judge& judge,
                bool keepFolders = false);

    // One run as runAll makes it, its folder kept; withLibrary false runs the program as it is.
    EndedRun runOnce(const ShimPlan& plan, const Prepare& prepare, bool withLibrary = true);

private:
    struct Child;
    Child start(const ShimPlan& plan, const Prepare& prepare, bool withLibrary);
    void runChildren(const std::vector<ShimPlan>& plans, const Prepare& prepare, const Judge& judge, bool keepFolders,
                     bool withLibrary);

    std::string workFolder_;
    std::string program_;
    std::vector<std::string> arguments_;
    std::size_t serial_ = 0;
};
