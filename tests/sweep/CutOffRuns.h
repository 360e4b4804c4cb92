// Program runs whose output file is cut off while an old version of it, which has a second name, stands in
// its place, so that the file must be emptied rather than removed and its notice printed: the run's folders,
// the write call that first goes to the file, and what the run leaves of the file's names.
#pragma once

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "tests/support/ChildProcess.h"
#include "tests/support/Programs.h"
#include "tests/support/StandardOutputKinds.h"
#include "tests/support/TestMaps.h"
#include "tests/sweep/SweepRuns.h"

// A program and the path, under the run's folder, of the output file that is cut off.
struct CutOffRun {
    std::string program;
    std::string file;
};

inline const CutOffRun velquistsAveragedMap{"velquist", "out/dataset_4_averaged_XZ.mrc"};

inline bool endedBy(int status, int signal) { return WIFSIGNALED(status) && WTERMSIG(status) == signal; }
inline bool exitedWith(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

// The text with every mention of one folder changed to another.
inline std::string withFolderRenamed(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// "Emptied cut-off file <path>", the notice of a file that stays.
inline std::string emptiedNoticeOf(const std::string& path) { return "Emptied cut-off file " + path + "\n"; }

// The work folder, with the input map, shared by every test of a suite.
class CutOffRunFolders {
protected:
    // Far longer than a run takes (milliseconds) to end or to come to the write that waits.
    static constexpr std::chrono::seconds runDeadline{10};

    // A run must end this soon after SIGTERM.
    static constexpr std::chrono::seconds endAfterSigterm{1};

    // The file-size limit that fails the averaged map's writes once its first kilobytes are written: it lets
    // through all velquist's console text into a file under the same limit, and is far below the averaged
    // map's 160 KB.
    static constexpr rlim_t fileSizeLimit = 8192;

    // Called by a suite's SetUpTestSuite.
    static void makeTheInputMap() {
        if (work) return;
        work = std::make_unique<TempDir>();
        const ProgramRun phantom = runProgram(
            "phantom", {"--size", "24", "104", "16", "--membranes", "--seed-row", "2", work->file("membranes.mrc")});
        ASSERT_EQ(phantom.exitStatus, 0) << phantom.output;
    }

    // A run folder made afresh under the work folder with an empty out/, with an old version of the run's
    // file there, which secondName also names unless alone.
    static std::string preparedFolder(const std::string& name, const CutOffRun& run, bool alone = false) {
        const std::string folder = work->file(name);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder + "/out");
        writeWholeFile(fileIn(folder, run), "an old version of the file\n");
        if (!alone) std::filesystem::create_hard_link(fileIn(folder, run), secondName(folder));
        return folder;
    }

    static std::string fileIn(const std::string& folder, const CutOffRun& run) { return folder + "/" + run.file; }
    static std::string secondName(const std::string& folder) { return folder + "/second_name"; }

    static pid_t start(const CutOffRun& run, const ShimPlan& plan, const std::string& folder, int output,
                       bool withLibrary = true, ProcView proc = ProcView::Shown, int roomTaker = -1) {
        return startRunWithPlan(run.program, {work->file("membranes.mrc"), folder + "/out", "2", "1"}, plan, folder,
                                output, withLibrary, proc, roomTaker);
    }

    // The number of the first write call that goes to the run's file with standard output of the kind, which
    // decides how the C library buffers the console text, and the run in the named folder, whose length
    // decides how it splits long lines: "full k" for k = 1, 2, ... until the write made to fail is one of the
    // file's. 0 when none is.
    static unsigned long firstWriteOfTheFile(const CutOffRun& run, OutputKind kind, const std::string& name = "find") {
        return firstCallOfTheFile(run, ShimAction::WriteFails, kind, name);
    }

    // The number of the output close that closes the run's file: "eioC k" for k = 1, 2, ... until the close made
    // to fail is the file's. 0 when none is.
    static unsigned long closeOfTheFile(const CutOffRun& run) {
        return firstCallOfTheFile(run, ShimAction::CloseFails, OutputKind::RegularFile, "find_close");
    }

    static void expectBothNamesEmpty(const std::string& folder, const CutOffRun& run) {
        EXPECT_EQ(readWholeFile(secondName(folder)), "") << "the second name of the old file is not emptied";
        if (std::filesystem::exists(fileIn(folder, run))) {
            EXPECT_EQ(readWholeFile(fileIn(folder, run)), "") << "the file's path holds a cut-off text";
        }
    }

    static inline std::unique_ptr<TempDir> work;

private:
    // The first k for which the failure (a failed write or a failed output close) at call k is the file's.
    static unsigned long firstCallOfTheFile(const CutOffRun& run, ShimAction failure, OutputKind kind,
                                            const std::string& name) {
        using namespace std::chrono_literals;
        const auto key = std::make_tuple(run.program, failure, kind, name);
        if (const auto known = firstCalls.find(key); known != firstCalls.end()) return known->second;
        unsigned long first = 0;
        for (unsigned long k = 1; first == 0; ++k) {
            const std::string folder = preparedFolder(name, run);
            const std::unique_ptr<RunOutput> output = makeRunOutput(kind, folder);
            ChildProcess child(start(run, {failure, k, 0}, folder, output->forTheRun()));
            output->readUntil([&child] { return child.endWithin(0ms).has_value(); }, runDeadline);
            if (!child.endWithin(0ms)) break;
            const ShimReport report = readShimReport(folder + "/report");
            const std::string failed = failure == ShimAction::WriteFails ? report.failedWrite.path : report.failedClose;
            const bool pastTheLast = failure == ShimAction::WriteFails ? report.failedWrite.fd < 0 : failed.empty();
            if (pastTheLast) break;
            if (std::filesystem::path(failed).lexically_normal() == std::filesystem::path(fileIn(folder, run)))
                first = k;
        }
        return firstCalls[key] = first;
    }

    static inline std::map<std::tuple<std::string, ShimAction, OutputKind, std::string>, unsigned long> firstCalls;
};
