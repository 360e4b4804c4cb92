// The allocation sweep: every program is run once for each allocation it makes, with that allocation failed
// (once, or from there on), and with SIGINT, SIGTERM or SIGHUP raised at its allocations and at its writes.
// A run must end as a normal run does, or with status 1 and a message that memory ran out, or, for a
// signal, killed by that signal; either way it leaves no cut-off file, and an existing output that it never
// began to write stays.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/Programs.h"
#include "tests/support/TestMaps.h"
#include "tests/sweep/SweepRuns.h"

namespace {

namespace fs = std::filesystem;

const std::string oldText = "old output\n";

// Allocations past the count of the normal run that are tried as well: a run that goes further than the
// normal one, and whatever the library misses at exit.
constexpr unsigned long allocationsPastTheEnd = 4;

// The allocations around the opening and the closing of an output file, which are tried all: the writers
// allocate before they open (the list of files being written, the paths) and after they close.
struct Span {
    unsigned long beforeOpening, afterClosing;
};
constexpr Span failureSpan{16, 4};
constexpr Span signalSpan{1, 1};

// Elsewhere, a program whose whole run is not swept has every failureStride-th allocation failed, once and
// from there on by turns, and a signal is raised at every signalStride-th allocation, the signals taking
// turns; at every write call each of them is raised.
constexpr unsigned long failureStride = 2, signalStride = 50;
const int signals[] = {SIGINT, SIGTERM, SIGHUP};

struct ProgramCase {
    const char* program;
    // {filaments}, {membranes} (the maps), {seeds} and {cluster} stand for the inputs, {out} for the output folder.
    std::vector<std::string> arguments;
    // Outputs that exist before every run, relative to the output folder; none: the first file a normal run
    // writes.
    std::vector<std::string> oldOutputs;
    // Every allocation of the run is failed, not only those around its output files.
    bool wholeRun = false;
    // Skelmar writes each filament file several times in a run, and a file completed before the failure
    // stays: it may hold any complete marker set.
    bool rewritesItsFiles = false;
};

void PrintTo(const ProgramCase& c, std::ostream* out) { *out << c.program; }

bool startsWith(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The last line of the text, without its line end.
std::string lastLine(const std::string& text) {
    std::string line = endsWith(text, "\n") ? text.substr(0, text.size() - 1) : text;
    const std::size_t previous = line.rfind('\n');
    return previous == std::string::npos ? line : line.substr(previous + 1);
}

// The start of the bytes, printable.
std::string glimpse(const std::string& bytes) {
    std::string shown;
    for (char c : bytes.substr(0, 40)) shown += (c >= ' ' && c <= '~') ? std::string(1, c) : c == '\n' ? "\\n" : "?";
    return "\"" + shown + (bytes.size() > 40 ? "...\"" : "\"");
}

bool isCompleteMarkerFile(const std::string& bytes) {
    return startsWith(bytes, "<marker_set name=\"Filament_") && endsWith(bytes, "</marker_set>");
}

// How the files of a run differ from those of the normal run, or nothing.
std::string differenceBetween(const std::map<std::string, std::string>& files,
                              const std::map<std::string, std::string>& expected) {
    for (const auto& [name, bytes] : expected) {
        const auto file = files.find(name);
        if (file == files.end()) return name + " missing";
        if (file->second != bytes)
            return name + " holds " + std::to_string(file->second.size()) + " bytes " + glimpse(file->second) +
                   " instead of " + std::to_string(bytes.size());
    }
    for (const auto& [name, bytes] : files)
        if (expected.count(name) == 0) return name + " is not written by a normal run";
    return "";
}

// The run results that break a rule, grouped by the rule, for one message at the end of the sweep.
class Findings {
public:
    static constexpr std::size_t examplesPerRule = 6;

    explicit Findings(std::string program) : program_(std::move(program)) {}

    void add(const std::string& rule, const ShimPlan& plan, const EndedRun& run, const std::string& output,
             const std::string& detail) {
        std::vector<std::string>& lines = byRule_[rule];
        failedRuns_.insert(run.folder);
        lines.push_back(program_ + ", " + describe(plan) + ": " + describeStatus(run) + ", last line \"" +
                        lastLine(output) + "\"" + (detail.empty() ? "" : ": " + detail));
    }

    void countRun() { ++runs_; }

    bool empty() const { return byRule_.empty(); }

    std::string summary() const {
        std::ostringstream text;
        text << failedRuns_.size() << " of " << runs_ << " runs of " << program_ << " broke a rule\n";
        for (auto [rule, lines] : byRule_) {
            std::sort(lines.begin(), lines.end());
            text << "  " << rule << ": " << lines.size() << " runs, e.g.\n";
            for (std::size_t i = 0; i < lines.size() && i < examplesPerRule; ++i) text << "    " << lines[i] << "\n";
        }
        return text.str();
    }

private:
    std::string program_;
    std::map<std::string, std::vector<std::string>> byRule_;
    std::set<std::string> failedRuns_;
    std::size_t runs_ = 0;
};

// What a normal run gives, with the old outputs in place.
struct Reference {
    std::vector<std::string> oldOutputs;
    std::string output;
    std::map<std::string, std::string> files;
    ShimReport report;
    bool usable = false;  // made whole, and the same twice
};

// The runs of one program: its runner, whose folders all share one work folder, and its normal run.
struct ProgramSweep {
    std::unique_ptr<SweepRunner> runner;
    Reference reference;
};

class AllocationSweep : public testing::TestWithParam<ProgramCase> {
protected:
    static void SetUpTestSuite() {
        inputs = new TempDir;
        work = new TempDir;
        // Maps small enough for a run to take milliseconds that still give every program files to write: two
        // filaments with a seed each near the top, so that a trace takes a few steps down, and a membrane with
        // just enough rows for the membrane programs.
        const ProgramRun filaments =
            runProgram("phantom", {"--size", "48", "48", "16", "--filaments", "--seed-row", "44", "--seeds-out",
                                   inputs->file("seeds.cmm"), inputs->file("filaments.mrc")});
        ASSERT_EQ(filaments.exitStatus, 0) << filaments.output;
        const ProgramRun membranes =
            runProgram("phantom", {"--size", "24", "104", "16", "--membranes", "--seed-row", "2", "--clusters-out",
                                   inputs->file("cluster.cmm"), inputs->file("membranes.mrc")});
        ASSERT_EQ(membranes.exitStatus, 0) << membranes.output;
    }
    static void TearDownTestSuite() {
        sweeps.clear();
        delete work;
        delete inputs;
        work = inputs = nullptr;
    }

    void SetUp() override {
        auto found = sweeps.find(GetParam().program);
        if (found == sweeps.end()) {
            ProgramSweep sweep;
            sweep.runner = std::make_unique<SweepRunner>(work->file(GetParam().program), GetParam().program,
                                                         argumentsWithInputs());
            found = sweeps.emplace(GetParam().program, std::move(sweep)).first;
            makeReference(found->second);
        }
        sweep_ = &found->second;
        ASSERT_TRUE(sweep_->reference.usable) << "no usable normal run of " << GetParam().program;
    }

    std::vector<std::string> argumentsWithInputs() const {
        std::vector<std::string> arguments;
        for (const std::string& word : GetParam().arguments) {
            if (word == "{filaments}") arguments.push_back(inputs->file("filaments.mrc"));
            else if (word == "{membranes}") arguments.push_back(inputs->file("membranes.mrc"));
            else if (word == "{seeds}") arguments.push_back(inputs->file("seeds.cmm"));
            else if (word == "{cluster}") arguments.push_back(inputs->file("cluster.cmm"));
            else arguments.push_back(word);
        }
        return arguments;
    }

    // Puts every old output in the run's output folder, with a second name (a hard link) beside the folder.
    static SweepRunner::Prepare oldOutputsIn(const std::vector<std::string>& names) {
        return [names](const std::string& folder) {
            for (std::size_t i = 0; i < names.size(); ++i) {
                const fs::path path = fs::path(folder) / "out" / names[i];
                fs::create_directories(path.parent_path());
                writeWholeFile(path.string(), oldText);
                fs::create_hard_link(path, secondName(folder, i));
            }
        };
    }

    static std::string secondName(const std::string& folder, std::size_t i) {
        return folder + "/second_name_" + std::to_string(i);
    }

    // Standard output, with the run's folder, which some programs print, in one spelling for all runs.
    static std::string outputOf(const EndedRun& run) {
        std::string output = readWholeFile(run.folder + "/stdout");
        for (std::size_t at = output.find(run.folder); at != std::string::npos; at = output.find(run.folder, at))
            output.replace(at, run.folder.size(), "{run}");
        return output;
    }

    // The normal run, twice: the sweep means something only when the same run makes the same allocations.
    void makeReference(ProgramSweep& sweep) {
        Reference& reference = sweep.reference;
        reference.oldOutputs = GetParam().oldOutputs;
        if (reference.oldOutputs.empty()) {
            const EndedRun probe = sweep.runner->runOnce({}, [](const std::string&) {});
            const std::string out = probe.folder + "/out";
            for (const ShimReport::Opening& opening : readShimReport(probe.folder + "/report").openings)
                if (opening.forWriting) {
                    reference.oldOutputs.push_back(fs::path(opening.path).lexically_normal().lexically_relative(out));
                    break;
                }
            ASSERT_FALSE(reference.oldOutputs.empty()) << "a normal run writes no file: " << outputOf(probe);
        }
        const SweepRunner::Prepare prepare = oldOutputsIn(reference.oldOutputs);
        const EndedRun first = sweep.runner->runOnce({}, prepare);
        ASSERT_EQ(describeStatus(first), "exit 0") << outputOf(first);
        reference.output = outputOf(first);
        reference.files = filesUnder(first.folder + "/out");
        reference.report = readShimReport(first.folder + "/report");
        for (const std::string& name : reference.oldOutputs)
            ASSERT_EQ(reference.files.count(name), 1u) << name << " is not written by a normal run";

        const EndedRun second = sweep.runner->runOnce({}, prepare);
        const ShimReport again = readShimReport(second.folder + "/report");
        ASSERT_EQ(again.allocations, reference.report.allocations) << "the normal run's allocations vary";
        ASSERT_EQ(again.writes, reference.report.writes) << "the normal run's writes vary";
        ASSERT_EQ(outputOf(second), reference.output);
        ASSERT_EQ(differenceBetween(filesUnder(second.folder + "/out"), reference.files), "");
        reference.usable = true;
    }

    // Rules for every run: an old output whose second name still holds the old text was never opened, so it
    // must still be there as it was; and a file left is the normal run's, an untouched old output, or, for a
    // program that rewrites its files, a complete marker file.
    void judgeFilesLeft(Findings& findings, const ShimPlan& plan, const EndedRun& run, const std::string& output) {
        const Reference& reference = sweep_->reference;
        const std::string out = run.folder + "/out";
        for (std::size_t i = 0; i < reference.oldOutputs.size(); ++i) {
            if (readWholeFile(secondName(run.folder, i)) != oldText) continue;
            const std::string path = out + "/" + reference.oldOutputs[i];
            std::error_code ignored;
            if (fs::symlink_status(path, ignored).type() == fs::file_type::not_found)
                findings.add("an existing output it never wrote is gone", plan, run, output, reference.oldOutputs[i]);
            else if (readWholeFile(path) != oldText)
                findings.add("an existing output is replaced, not rewritten", plan, run, output,
                             reference.oldOutputs[i]);
        }
        for (const auto& [name, bytes] : filesUnder(out)) {
            const auto normal = reference.files.find(name);
            if (normal != reference.files.end() && normal->second == bytes) continue;
            if (bytes == oldText &&
                std::find(reference.oldOutputs.begin(), reference.oldOutputs.end(), name) != reference.oldOutputs.end())
                continue;
            if (GetParam().rewritesItsFiles && isCompleteMarkerFile(bytes)) continue;
            findings.add("a cut-off or foreign file is left", plan, run, output,
                         name + ", " + std::to_string(bytes.size()) + " bytes " + glimpse(bytes));
        }
    }

    void judgeFailedAllocation(Findings& findings, const ShimPlan& plan, const EndedRun& run) {
        findings.countRun();
        const std::string output = outputOf(run);
        const std::string errors = readWholeFile(run.folder + "/stderr");
        if (errors.find("terminate called") != std::string::npos)
            findings.add("terminate called", plan, run, output, lastLine(errors));
        const std::string status = describeStatus(run);
        if (status == "exit 0") {
            if (output != reference().output)
                findings.add("status 0 with other standard output than a normal run's", plan, run, output, "");
            const std::string difference = differenceBetween(filesUnder(run.folder + "/out"), reference().files);
            if (!difference.empty())
                findings.add("status 0 with other files than a normal run's", plan, run, output, difference);
        } else if (status == "exit 1") {
            const std::string last = lastLine(output);
            // Halvesk and velquist print the output folder without a line end, so the message may follow it.
            const bool saysMemoryRanOut = last.find("Not enough memory") != std::string::npos;
            const bool saysStandardOutputLost = errors.find("Can not write standard output") != std::string::npos;
            if (!saysMemoryRanOut && !saysStandardOutputLost)
                findings.add("status 1 without saying that memory ran out", plan, run, output, "");
        } else {
            findings.add("neither status 0 nor 1", plan, run, output, lastLine(errors));
        }
        judgeFilesLeft(findings, plan, run, output);
    }

    void judgeSignal(Findings& findings, const ShimPlan& plan, const EndedRun& run) {
        findings.countRun();
        const std::string output = outputOf(run);
        const std::string errors = readWholeFile(run.folder + "/stderr");
        if (errors.find("terminate called") != std::string::npos)
            findings.add("terminate called", plan, run, output, lastLine(errors));
        if (run.timedOut || !WIFSIGNALED(run.waitStatus) || WTERMSIG(run.waitStatus) != plan.signal)
            findings.add("not ended by the signal raised", plan, run, output, lastLine(errors));
        judgeFilesLeft(findings, plan, run, output);
    }

    // Whether allocation k falls while a file under the output folder is open, or within the span around.
    bool nearAnOpenFile(unsigned long k, Span span) const {
        for (const ShimReport::Opening& opening : reference().report.openings)
            if (k + span.beforeOpening >= opening.openedAt && k <= opening.closedAt + span.afterClosing) return true;
        return false;
    }

    const Reference& reference() const { return sweep_->reference; }

    static TempDir* inputs;
    static TempDir* work;
    static std::map<std::string, ProgramSweep> sweeps;
    ProgramSweep* sweep_ = nullptr;
};

TempDir* AllocationSweep::inputs = nullptr;
TempDir* AllocationSweep::work = nullptr;
std::map<std::string, ProgramSweep> AllocationSweep::sweeps;

TEST_P(AllocationSweep, TheLibraryChangesNothingInARunWhereNothingFails) {
    const EndedRun bare = sweep_->runner->runOnce({}, oldOutputsIn(reference().oldOutputs), false);
    EXPECT_EQ(describeStatus(bare), "exit 0");
    EXPECT_EQ(outputOf(bare), reference().output);
    EXPECT_EQ(differenceBetween(filesUnder(bare.folder + "/out"), reference().files), "");
}

TEST_P(AllocationSweep, EveryFailedAllocationEndsTheRunAsANormalRunOrWithStatusOne) {
    std::vector<ShimPlan> plans;
    for (unsigned long k = 1; k <= reference().report.allocations + allocationsPastTheEnd; ++k) {
        if (GetParam().wholeRun || nearAnOpenFile(k, failureSpan)) {
            plans.push_back({ShimAction::FailOnce, k, 0});
            plans.push_back({ShimAction::FailFromThereOn, k, 0});
        } else if (k % failureStride == 0) {
            plans.push_back({(k / failureStride) % 2 == 0 ? ShimAction::FailOnce : ShimAction::FailFromThereOn, k, 0});
        }
    }
    Findings findings(GetParam().program);
    sweep_->runner->runAll(plans, oldOutputsIn(reference().oldOutputs), [&](const ShimPlan& plan, const EndedRun& run) {
        judgeFailedAllocation(findings, plan, run);
    });
    EXPECT_TRUE(findings.empty()) << findings.summary();
}

TEST_P(AllocationSweep, ASignalEndsTheRunByThatSignalLeavingNoCutOffFile) {
    std::vector<ShimPlan> plans;
    for (unsigned long k = 1; k <= reference().report.allocations; ++k) {
        if (nearAnOpenFile(k, signalSpan) || k % signalStride == 0)
            plans.push_back({ShimAction::SignalAtAllocation, k, signals[k % std::size(signals)]});
    }
    for (unsigned long k = 1; k <= reference().report.writes; ++k)
        for (int signal : signals) plans.push_back({ShimAction::SignalAtWrite, k, signal});
    Findings findings(GetParam().program);
    sweep_->runner->runAll(plans, oldOutputsIn(reference().oldOutputs),
                           [&](const ShimPlan& plan, const EndedRun& run) { judgeSignal(findings, plan, run); });
    EXPECT_TRUE(findings.empty()) << findings.summary();
}

INSTANTIATE_TEST_SUITE_P(
    EveryProgram, AllocationSweep,
    testing::Values(
        ProgramCase{"prennock", {"{filaments}", "{out}", "x", "44"}, {"Seed_points_44.cmm"}, true},
        ProgramCase{"skelmar",
                    {"{filaments}", "{seeds}", "{out}", "1", "2.5", "Descending", "x"},
                    {"filaments_traced/filament_0.cmm"},
                    false,
                    true},
        ProgramCase{"velquist", {"{membranes}", "{out}", "2", "1"}, {"dataset_4_averaged_XZ.mrc", "0_.cmm"}, true},
        // The cluster file twice: two clusters, so that one dropped shows.
        ProgramCase{"halvesk", {"{membranes}", "{out}", "2", "1", "{cluster}", "{cluster}"}, {}, true},
        ProgramCase{"dovrine", {"{membranes}", "{out}", "2", "1"}, {}}),
    [](const testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.program); });

}  // namespace
