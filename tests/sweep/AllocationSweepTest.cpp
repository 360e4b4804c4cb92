// The allocation sweep: every program is run once for each allocation it makes, with that allocation failed
// (once, or from there on); once for each write call, with that write failed as on a full disk, alone and
// with an interrupt signal raised as the program then starts to remove or cut a file; and with the interrupt
// signals raised at its allocations, at its writes (alone, and with a second, different signal raised as the
// handler then removes the files being written), right after each open and cut of an output file and right
// after each close of one; and once for each close of an output file, with that close failed as one that
// reports a write-back error. A run must end as a normal run does, or with status 1 and a message that memory
// ran out or that the file written to or closed (or standard output) could not be written, or, for a signal,
// killed by that signal (with two, by either). Whatever the ending, no output, nor the second name an old
// output has beside the output folder, holds a cut-off text: each holds the normal run's bytes, the old text,
// or nothing when standard output names it as emptied; a file whose close failed holds nothing under any of
// its names; and a file closed just before a signal stays whole, not named as cut off. A failed allocation
// empties nothing, as no writer needs memory while its file is open; and an old output that a run never began
// to write stays as it was.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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

#include "tests/support/EndingSignals.h"
#include "tests/support/Programs.h"
#include "tests/support/TestMaps.h"
#include "tests/support/Words.h"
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
// from there on by turns, and a signal is raised at every signalStride-th allocation, the interrupt signals
// taking turns. Writes and opens-or-cuts are few, so at each of them every interrupt signal has a run.
constexpr unsigned long failureStride = 2, signalStride = 10;

// The spelling of a run's folder in what the sweep compares, the same for all runs.
const std::string runFolder = "{run}";

const std::string emptiedLine = "Emptied cut-off file ";
const std::string unremovableLine = "Can not remove cut-off file ";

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

std::string withoutLineEnd(const std::string& line) {
    return endsWith(line, "\n") ? line.substr(0, line.size() - 1) : line;
}

// The text with the run's folder in the one spelling of all runs.
std::string inRunSpelling(std::string text, const std::string& folder) {
    for (std::size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at))
        text.replace(at, folder.size(), runFolder);
    return text;
}

// The path of a file under the run's output folder, relative to that folder.
std::string nameUnderOut(const std::string& path, const std::string& folder) {
    return fs::path(path).lexically_normal().lexically_relative(folder + "/out").string();
}

// The start of the bytes, printable.
std::string glimpse(const std::string& bytes) {
    std::string shown;
    for (char c : bytes.substr(0, 40)) shown += (c >= ' ' && c <= '~') ? std::string(1, c) : c == '\n' ? "\\n" : "?";
    return "\"" + shown + (bytes.size() > 40 ? "...\"" : "\"");
}

std::string describeBytes(const std::string& bytes) {
    return std::to_string(bytes.size()) + " bytes " + glimpse(bytes);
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
            return name + " holds " + describeBytes(file->second) + " instead of " + std::to_string(bytes.size());
    }
    for (const auto& [name, bytes] : files)
        if (expected.count(name) == 0) return name + " is not written by a normal run";
    return "";
}

// The files under the output folder that standard output names as emptied, relative to that folder.
std::set<std::string> emptiedFiles(const std::string& output) {
    const std::string named = emptiedLine + runFolder + "/out/";
    std::set<std::string> names;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (const std::size_t at = line.find(named); at != std::string::npos)
            names.insert(fs::path(line.substr(at + named.size())).lexically_normal().string());
    return names;
}

// Whether the output holds the message and after the line that holds it only lines that name cut-off files:
// the message is the last word of the run.
bool endsWithMessage(const std::string& output, const std::string& message) {
    const std::size_t at = output.rfind(message);
    if (at == std::string::npos) return false;
    std::istringstream rest(output.substr(at));
    std::string line;
    std::getline(rest, line);
    while (std::getline(rest, line))
        if (!startsWith(line, emptiedLine) && !startsWith(line, unremovableLine)) return false;
    return true;
}

bool endedBy(const EndedRun& run, int signal) {
    return !run.timedOut && WIFSIGNALED(run.waitStatus) && WTERMSIG(run.waitStatus) == signal;
}

// Whether the run ended with status 1 and the message that the file at path could not be written as its
// last word.
bool endsWithStatusOneNaming(const EndedRun& run, const std::string& output, const std::string& path) {
    return describeStatus(run) == "exit 1" &&
           endsWithMessage(output, "Can not write output file " + inRunSpelling(path, run.folder));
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
                        withoutLineEnd(lastLine(output)) + "\"" + (detail.empty() ? "" : ": " + detail));
    }

    void countRun() { ++runs_; }

    bool empty() const { return byRule_.empty(); }

    std::string summary() const {
        std::ostringstream text;
        text << failedRuns_.size() << " of " << runs_ << " runs of " << program_ << " broke a rule\n";
        for (auto [rule, lines] : byRule_) {
            std::sort(lines.begin(), lines.end());
            text << "  " << rule << ": " << lines.size() << " runs, e.g.\n";
            // Examples spread over the sorted runs, so that they show different plans and signals.
            const std::size_t shown = std::min(lines.size(), examplesPerRule);
            for (std::size_t i = 0; i < shown; ++i) text << "    " << lines[i * lines.size() / shown] << "\n";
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
    std::string folder;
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

// The interrupt signals taken in turn, from the first again after the last.
int signalInTurn(std::size_t turn) { return signalsThatEndARun[turn % std::size(signalsThatEndARun)]; }

// A plan for each of the calls 1..count, each call once with every interrupt signal.
std::vector<ShimPlan> everySignalAtEach(ShimAction action, unsigned long count) {
    std::vector<ShimPlan> plans;
    for (unsigned long k = 1; k <= count; ++k)
        for (int signal : signalsThatEndARun) plans.push_back({action, k, signal});
    return plans;
}

class AllocationSweep : public testing::TestWithParam<ProgramCase> {
protected:
    using Judge = void (AllocationSweep::*)(Findings&, const ShimPlan&, const EndedRun&, const std::string& output,
                                            const std::string& errors);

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
        return inRunSpelling(readWholeFile(run.folder + "/stdout"), run.folder);
    }

    // The normal run, twice: the sweep means something only when the same run makes the same allocations.
    void makeReference(ProgramSweep& sweep) {
        Reference& reference = sweep.reference;
        reference.oldOutputs = GetParam().oldOutputs;
        if (reference.oldOutputs.empty()) {
            const EndedRun probe = sweep.runner->runOnce({}, [](const std::string&) {});
            for (const ShimReport::Opening& opening : readShimReport(probe.folder + "/report").openings)
                if (opening.forWriting) {
                    reference.oldOutputs.push_back(nameUnderOut(opening.path, probe.folder));
                    break;
                }
            ASSERT_FALSE(reference.oldOutputs.empty()) << "a normal run writes no file: " << outputOf(probe);
        }
        const SweepRunner::Prepare prepare = oldOutputsIn(reference.oldOutputs);
        const EndedRun first = sweep.runner->runOnce({}, prepare);
        ASSERT_EQ(describeStatus(first), "exit 0") << outputOf(first);
        reference.folder = first.folder;
        reference.output = outputOf(first);
        reference.files = filesUnder(first.folder + "/out");
        reference.report = readShimReport(first.folder + "/report");
        for (const std::string& name : reference.oldOutputs)
            ASSERT_EQ(reference.files.count(name), 1u) << name << " is not written by a normal run";

        const EndedRun second = sweep.runner->runOnce({}, prepare);
        const ShimReport again = readShimReport(second.folder + "/report");
        ASSERT_EQ(again.allocations, reference.report.allocations) << "the normal run's allocations vary";
        ASSERT_EQ(again.writes, reference.report.writes) << "the normal run's writes vary";
        ASSERT_EQ(again.opensAndCuts, reference.report.opensAndCuts) << "the normal run's opens and cuts vary";
        ASSERT_EQ(again.outputCloses, reference.report.outputCloses) << "the normal run's output closes vary";
        ASSERT_EQ(outputOf(second), reference.output);
        ASSERT_EQ(differenceBetween(filesUnder(second.folder + "/out"), reference.files), "");
        reference.usable = true;
    }

    bool isOldOutput(const std::string& name) const {
        const std::vector<std::string>& names = reference().oldOutputs;
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    // Whether the bytes are a whole text for the output: the normal run's, the old text of an old output, or,
    // for a program that rewrites its files, a complete marker file.
    bool isWholeText(const std::string& name, const std::string& bytes) const {
        const auto normal = reference().files.find(name);
        if (normal != reference().files.end() && normal->second == bytes) return true;
        if (bytes == oldText && isOldOutput(name)) return true;
        return GetParam().rewritesItsFiles && isCompleteMarkerFile(bytes);
    }

    // The rule that bytes left for the output break, or nothing: an output holds a whole text, or nothing when
    // standard output names it as emptied.
    std::string ruleBrokenBy(const std::string& name, const std::string& bytes,
                             const std::set<std::string>& emptied) const {
        if (isWholeText(name, bytes)) return "";
        if (!bytes.empty()) return "a cut-off or foreign text is left";
        return emptied.count(name) == 1 ? "" : "an empty file is left that standard output does not name as emptied";
    }

    // Rules for every run: no file under the output folder, nor the second name of an old output, holds a
    // cut-off text; and an old output whose second name still holds the old text was never opened, so it
    // must still be there as it was.
    void judgeFilesLeft(Findings& findings, const ShimPlan& plan, const EndedRun& run, const std::string& output) {
        const std::set<std::string> emptied = emptiedFiles(output);
        const std::string out = run.folder + "/out";
        for (const auto& [name, bytes] : filesUnder(out))
            if (const std::string rule = ruleBrokenBy(name, bytes, emptied); !rule.empty())
                findings.add(rule, plan, run, output, name + ", " + describeBytes(bytes));
        const std::vector<std::string>& oldOutputs = reference().oldOutputs;
        for (std::size_t i = 0; i < oldOutputs.size(); ++i) {
            const std::string second = readWholeFile(secondName(run.folder, i));
            if (const std::string rule = ruleBrokenBy(oldOutputs[i], second, emptied); !rule.empty())
                findings.add(rule, plan, run, output,
                             "the second name of " + oldOutputs[i] + ", " + describeBytes(second));
            if (second != oldText) continue;
            const std::string path = out + "/" + oldOutputs[i];
            std::error_code ignored;
            if (fs::symlink_status(path, ignored).type() == fs::file_type::not_found)
                findings.add("an existing output it never wrote is gone", plan, run, output, oldOutputs[i]);
            else if (readWholeFile(path) != oldText)
                findings.add("an existing output is replaced, not rewritten", plan, run, output, oldOutputs[i]);
        }
    }

    // No writer needs memory while its file is open, so a failed allocation finds every old output either
    // untouched or complete, and has nothing to empty.
    void judgeOldOutputsAfterAFailedAllocation(Findings& findings, const ShimPlan& plan, const EndedRun& run,
                                               const std::string& output) {
        if (const std::size_t at = output.find(emptiedLine); at != std::string::npos)
            findings.add("a failed allocation empties a file", plan, run, output,
                         output.substr(at, output.find('\n', at) - at));
        for (const std::string& name : reference().oldOutputs) {
            const std::string path = run.folder + "/out/" + name;
            std::error_code ignored;
            if (!fs::exists(path, ignored))
                findings.add("a failed allocation leaves an old output neither whole nor complete", plan, run, output,
                             name + " missing");
            else if (const std::string bytes = readWholeFile(path); !isWholeText(name, bytes))
                findings.add("a failed allocation leaves an old output neither whole nor complete", plan, run, output,
                             name + ", " + describeBytes(bytes));
        }
    }

public:
    // The judges of how a run ended, which the tests hand to sweepWith; every run's files are judged besides.

    void judgeFailedAllocation(Findings& findings, const ShimPlan& plan, const EndedRun& run,
                               const std::string& output, const std::string& errors) {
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
            findings.add("neither status 0 nor 1", plan, run, output, withoutLineEnd(lastLine(errors)));
        }
        judgeOldOutputsAfterAFailedAllocation(findings, plan, run, output);
    }

    // Of two signals, either may end the run: the kernel delivers the pending ones in its own order.
    void judgeSignal(Findings& findings, const ShimPlan& plan, const EndedRun& run, const std::string& output,
                     const std::string& errors) {
        if (!endedBy(run, plan.signal) && !endedBy(run, plan.secondSignal))
            findings.add("not ended by the signal raised", plan, run, output, withoutLineEnd(lastLine(errors)));
    }

    // A signal right after the close of an output file ends the run by that signal, and the file, complete and
    // no longer being written, stays whole and is not named as cut off.
    void judgeSignalAfterClose(Findings& findings, const ShimPlan& plan, const EndedRun& run,
                               const std::string& output, const std::string& errors) {
        judgeSignal(findings, plan, run, output, errors);
        const std::string closed = readShimReport(run.folder + "/report").closedBeforeSignal;
        if (closed.empty()) {
            findings.add("the library names no output file closed before the signal", plan, run, output, "");
            return;
        }
        const std::string name = nameUnderOut(closed, run.folder);
        std::error_code ignored;
        if (!fs::exists(closed, ignored))
            findings.add("a file closed complete before the signal is gone", plan, run, output, name);
        else if (const std::string bytes = readWholeFile(closed); !isWholeText(name, bytes))
            findings.add("a file closed complete before the signal does not hold a whole text", plan, run, output,
                         name + ", " + describeBytes(bytes));
        for (const std::string& notice : {emptiedLine, unremovableLine})
            if (output.find(notice + inRunSpelling(closed, run.folder) + "\n") != std::string::npos)
                findings.add("a file closed complete before the signal is named as cut off", plan, run, output,
                             notice + name);
    }

    // A failed write ends the run with status 1, the file named as the last word, or standard output's loss
    // said on standard error; a signal raised as the file is removed ends it by that signal.
    void judgeFailedWrite(Findings& findings, const ShimPlan& plan, const EndedRun& run, const std::string& output,
                          const std::string& errors) {
        if (plan.signal != 0 && endedBy(run, plan.signal)) return;
        const ShimReport report = readShimReport(run.folder + "/report");
        if (report.raisedSignal != 0) {
            findings.add("not ended by the signal raised", plan, run, output, withoutLineEnd(lastLine(errors)));
            return;
        }
        const std::string status = describeStatus(run);
        if (report.failedWrite.fd == STDOUT_FILENO) {
            if (status != "exit 1" || errors.find("Can not write standard output") == std::string::npos)
                findings.add("a failed write to standard output does not end the run with status 1 saying so", plan,
                             run, output, withoutLineEnd(lastLine(errors)));
            return;
        }
        if (!endsWithStatusOneNaming(run, output, report.failedWrite.path))
            findings.add("a failed write does not end the run with status 1 naming the file", plan, run, output,
                         "the write went to descriptor " + std::to_string(report.failedWrite.fd) + " " +
                             inRunSpelling(report.failedWrite.path, run.folder));
    }

    // A failed close ends the run with status 1, the file named as the last word. The file's text may never
    // reach the disk, and its descriptor is gone, so it is emptied through its path: it holds nothing under any
    // of its names (naming the emptied ones is judged with the files left). Every file of these runs is
    // written under WriteFailure::EndsRun, so every run ends there: Skelmar's writers that report a failure and
    // go on (its seed PDB files, its intersection markers) are not called from its main.
    void judgeFailedClose(Findings& findings, const ShimPlan& plan, const EndedRun& run, const std::string& output,
                          const std::string&) {
        const std::string closed = readShimReport(run.folder + "/report").failedClose;
        if (closed.empty()) {
            findings.add("the library names no output file whose close failed", plan, run, output, "");
            return;
        }
        const std::string name = nameUnderOut(closed, run.folder);
        if (!endsWithStatusOneNaming(run, output, closed))
            findings.add("a failed close does not end the run with status 1 naming the file", plan, run, output,
                         name);
        std::vector<std::string> namesOfTheFile{closed};
        const std::vector<std::string>& oldOutputs = reference().oldOutputs;
        if (const auto old = std::find(oldOutputs.begin(), oldOutputs.end(), name); old != oldOutputs.end())
            namesOfTheFile.push_back(secondName(run.folder, static_cast<std::size_t>(old - oldOutputs.begin())));
        for (const std::string& path : namesOfTheFile)
            if (const std::string bytes = readWholeFile(path); !bytes.empty())
                findings.add("a file whose close failed still holds text", plan, run, output,
                             inRunSpelling(path, run.folder) + ", " + describeBytes(bytes));
    }

protected:
    // Whether allocation k falls while a file under the output folder is open, or within the span around.
    bool nearAnOpenFile(unsigned long k, Span span) const {
        for (const ShimReport::Opening& opening : reference().report.openings)
            if (k + span.beforeOpening >= opening.openedAt && k <= opening.closedAt + span.afterClosing) return true;
        return false;
    }

    // Runs the program once for every plan and judges every run; one finding fails the test.
    void sweepWith(const std::vector<ShimPlan>& plans, Judge judge) {
        Findings findings(GetParam().program);
        sweep_->runner->runAll(plans, oldOutputsIn(reference().oldOutputs), [&](const ShimPlan& plan,
                                                                                const EndedRun& run) {
            findings.countRun();
            const std::string output = outputOf(run);
            const std::string errors = readWholeFile(run.folder + "/stderr");
            if (errors.find("terminate called") != std::string::npos)
                findings.add("terminate called", plan, run, output, withoutLineEnd(lastLine(errors)));
            (this->*judge)(findings, plan, run, output, errors);
            judgeFilesLeft(findings, plan, run, output);
        });
        EXPECT_TRUE(findings.empty()) << findings.summary();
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

TEST_P(AllocationSweep, NoWriterAllocatesWhileItsFileIsOpen) {
    std::vector<std::string> allocating;
    for (const ShimReport::Opening& opening : reference().report.openings)
        if (opening.forWriting && opening.openedAt != opening.closedAt)
            allocating.push_back(nameUnderOut(opening.path, reference().folder) + " is open from allocation " +
                                 std::to_string(opening.openedAt) + " to " + std::to_string(opening.closedAt));
    EXPECT_TRUE(allocating.empty()) << testing::PrintToString(allocating);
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
    sweepWith(plans, &AllocationSweep::judgeFailedAllocation);
}

TEST_P(AllocationSweep, ASignalAtAnAllocationOrAWriteEndsTheRunByThatSignalLeavingNoCutOffFile) {
    std::vector<ShimPlan> plans;
    for (unsigned long k = 1; k <= reference().report.allocations; ++k)
        if (nearAnOpenFile(k, signalSpan) || k % signalStride == 0)
            plans.push_back({ShimAction::SignalAtAllocation, k, signalInTurn(plans.size())});
    const std::vector<ShimPlan> atWrites = everySignalAtEach(ShimAction::SignalAtWrite, reference().report.writes);
    plans.insert(plans.end(), atWrites.begin(), atWrites.end());
    sweepWith(plans, &AllocationSweep::judgeSignal);
}

// A signal that arrives as an output file has just been opened or cut, before it is listed as being written,
// must still find it listed or find it as it was.
TEST_P(AllocationSweep, ASignalRightAfterAnOpenOrACutLeavesNoCutOffOrUnexplainedEmptyFile) {
    sweepWith(everySignalAtEach(ShimAction::SignalAfterOpenOrCut, reference().report.opensAndCuts),
              &AllocationSweep::judgeSignal);
}

// The handler removes the files being written with every interrupt signal held back, so that another signal
// arriving during the removal waits for it to finish rather than ending the run halfway through it.
TEST_P(AllocationSweep, ASecondSignalDuringTheHandlersRemovalLeavesTheRemovalWhole) {
    std::vector<ShimPlan> plans;
    for (unsigned long k = 1; k <= reference().report.writes; ++k)
        plans.push_back({ShimAction::SignalAtWriteThenSecondAtRemoval, k, signalInTurn(k - 1), signalInTurn(k)});
    sweepWith(plans, &AllocationSweep::judgeSignal);
}

// A file is unlisted from the files being written before it is closed, so that a signal right after the close
// finds it complete and leaves it.
TEST_P(AllocationSweep, ASignalRightAfterTheCloseOfAnOutputFileLeavesThatFileWhole) {
    ASSERT_GT(reference().report.outputCloses, 0u) << "the library counts no close of an output file";
    sweepWith(everySignalAtEach(ShimAction::SignalAfterClose, reference().report.outputCloses),
              &AllocationSweep::judgeSignalAfterClose);
}

// With a signal raised as the program starts to remove or cut the file whose write failed, the removal must
// still happen, before or as the signal ends the run.
TEST_P(AllocationSweep, AFailedWriteEndsTheRunNamingItsFileAndLeavesNoCutOffText) {
    std::vector<ShimPlan> plans;
    for (unsigned long k = 1; k <= reference().report.writes; ++k) plans.push_back({ShimAction::WriteFails, k, 0});
    const std::vector<ShimPlan> signalled =
        everySignalAtEach(ShimAction::WriteFailsThenSignalAtRemoval, reference().report.writes);
    plans.insert(plans.end(), signalled.begin(), signalled.end());
    sweepWith(plans, &AllocationSweep::judgeFailedWrite);
}

// A close can fail after every write went through: NFS reports write-back errors there, and so do some quotas.
TEST_P(AllocationSweep, AFailedCloseEndsTheRunNamingItsFileAndLeavesItEmptyUnderEveryName) {
    ASSERT_GT(reference().report.outputCloses, 0u) << "the library counts no close of an output file";
    std::vector<ShimPlan> plans;
    for (unsigned long k = 1; k <= reference().report.outputCloses; ++k)
        plans.push_back({ShimAction::CloseFails, k, 0});
    sweepWith(plans, &AllocationSweep::judgeFailedClose);
}

INSTANTIATE_TEST_SUITE_P(
    EveryProgram, AllocationSweep,
    testing::Values(ProgramCase{.program = "prennock",
                                .arguments = {"{filaments}", "{out}", "x", "44"},
                                .oldOutputs = {"Seed_points_44.cmm"},
                                .wholeRun = true},
                    ProgramCase{.program = "skelmar",
                                .arguments = {"{filaments}", "{seeds}", "{out}", "1", "2.5", "Descending", "x"},
                                .oldOutputs = {"filaments_traced/filament_0.cmm"},
                                .rewritesItsFiles = true},
                    ProgramCase{.program = "velquist",
                                .arguments = {"{membranes}", "{out}", "2", "1"},
                                .oldOutputs = {"dataset_4_averaged_XZ.mrc", "0_.cmm"},
                                .wholeRun = true},
                    // The cluster file twice: two clusters, so that one dropped shows.
                    ProgramCase{.program = "halvesk",
                                .arguments = {"{membranes}", "{out}", "2", "1", "{cluster}", "{cluster}"},
                                .oldOutputs = {},
                                .wholeRun = true},
                    ProgramCase{
                        .program = "dovrine", .arguments = {"{membranes}", "{out}", "2", "1"}, .oldOutputs = {}}),
    [](const testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.program); });

}  // namespace
