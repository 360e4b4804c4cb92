// Each program run where its output cannot be written must end with status 1 and say which file failed;
// an output folder that is no folder at all is refused before anything is read; a run started with standard
// output or error closed keeps what it prints out of its files, whether or not /dev holds a /dev/null.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/Programs.h"
#include "tests/support/TestMaps.h"

namespace {

namespace fs = std::filesystem;

struct ProgramCase {
    const char* program;
    std::vector<std::string> arguments;  // {map}, {seeds}, {cluster} and {out} stand for the fixture's paths
    // Output files as the program spells them after the output folder; none: a file of a clean run.
    std::vector<std::string> files;
    std::size_t fileSizeLimit;  // a limit that some output of a clean run exceeds
    std::string emptyFolderOutput;  // all a run given "" as its output folder prints
};

void PrintTo(const ProgramCase& c, std::ostream* out) { *out << c.program; }

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// One phantom map with filament bundles and membranes, its filament seeds and a membrane cluster file,
// all on row 40, where every program finds something to write.
class PhantomOutputs : public PhantomInputsTest {
protected:
    // A fresh output folder.
    std::string newFolder() {
        const std::string folder = dir.file("out" + std::to_string(folders++));
        fs::create_directory(folder);
        return folder;
    }

    TempDir dir;
    int folders = 0;
};

class ProgramOutput : public PhantomOutputs, public testing::WithParamInterface<ProgramCase> {
protected:
    std::vector<std::string> argumentsFor(const std::string& out) const {
        return withPhantomInputs(GetParam().arguments, *inputs, out);
    }

    // A folder holding what a clean run writes.
    std::string cleanRunFolder() {
        const std::string out = newFolder();
        const ProgramRun clean = runProgram(GetParam().program, argumentsFor(out));
        EXPECT_EQ(clean.exitStatus, 0) << clean.output;
        return out;
    }

    // The files to break: those of the case, or the first (by name) that a clean run writes.
    std::vector<std::string> filesToBreak() {
        if (!GetParam().files.empty()) return GetParam().files;
        const std::map<std::string, std::string> clean = filesUnder(cleanRunFolder());
        if (clean.empty()) return {};
        return {"/" + clean.begin()->first};
    }
};

TEST_P(ProgramOutput, AFileLinkedToAFullDeviceEndsTheRunWithStatusOne) {
    const std::vector<std::string> files = filesToBreak();
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) {
        const std::string out = newFolder();
        const fs::path link = out + file;
        fs::create_directories(link.parent_path());
        fs::create_symlink("/dev/full", link);
        const ProgramRun run = runProgram(GetParam().program, argumentsFor(out));
        EXPECT_EQ(run.exitStatus, 1) << file;
        EXPECT_TRUE(endsWith(run.output, "Can not write output file " + out + file + "\n")) << file << "\n"
                                                                                            << lastLine(run.output);
        EXPECT_TRUE(fs::is_symlink(link)) << "a link the user made stays: " << file;
    }
}

TEST_P(ProgramOutput, AFullDiskEndsTheRunWithStatusOneAndLeavesNoCutOffFile) {
    if (!canMountPrivateTmpfs()) GTEST_SKIP() << "no private mount namespace here to mount a full tmpfs in";
    const std::string out = newFolder();
    std::vector<FileLeft> filesLeft;
    const ProgramRun run = runProgramOnFullDisk(out, GetParam().program, argumentsFor(out), filesLeft);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(lastLine(run.output).rfind("Can not write output file " + out + "/", 0), 0u) << lastLine(run.output);
    EXPECT_TRUE(filesLeft.empty()) << filesLeft.front().path;
}

// A limit on the size of files, as a batch system sets, is a failed write like a full disk: the file that hit
// it is removed and named; the files completed before it stay whole.
TEST_P(ProgramOutput, AFileSizeLimitEndsTheRunWithStatusOneAndLeavesNoCutOffFile) {
    const std::size_t limit = GetParam().fileSizeLimit;
    const std::map<std::string, std::string> clean = filesUnder(cleanRunFolder());
    const auto exceeds = [limit](const auto& file) { return file.second.size() > limit; };
    ASSERT_TRUE(std::any_of(clean.begin(), clean.end(), exceeds))
        << "no output of a clean run exceeds " << limit << " bytes";
    const std::string out = newFolder();
    const ProgramRun run = runProgramWithin({.fileBytes = limit}, GetParam().program, argumentsFor(out));
    EXPECT_EQ(run.killedBy, 0) << endingOf(run);
    EXPECT_EQ(run.exitStatus, 1);
    for (const auto& [name, content] : filesUnder(out)) {
        const auto complete = clean.find(name);
        EXPECT_TRUE(complete != clean.end() && content == complete->second)
            << name << " (" << content.size() << " bytes) is not a complete file of a clean run";
    }

    const std::string message = "Can not write output file " + out + "/";
    const std::string last = lastLine(run.output);
    ASSERT_EQ(last.rfind(message, 0), 0u) << last;
    // Skelmar names its filament files with a doubled slash after the stage folder.
    const std::string named =
        fs::path(last.substr(message.size(), last.size() - message.size() - 1)).lexically_normal();
    const auto failed = clean.find(named);
    ASSERT_NE(failed, clean.end()) << named << " is no output of a clean run";
    EXPECT_GT(failed->second.size(), limit) << named << " is not one that exceeds the limit";
    EXPECT_FALSE(fs::exists(out + "/" + named)) << "the cut-off file stays: " << named;
}

// Taken as it stands, an empty folder would put the files at the file system's root. The run is made by a
// user who may not write there, so that a refusal that is gone shows as a failed open at the root rather than
// as files written there; that user must be able to read the inputs, so that such a run gets as far.
TEST_P(ProgramOutput, AnEmptyOutputFolderIsRefusedBeforeAnythingIsRead) {
    fs::permissions(inputs->path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    const std::optional<ProgramRun> run = runProgramUnprivileged(GetParam().program, argumentsFor(""));
    if (!run) GTEST_SKIP() << "no user here whom permission bits keep from writing at the root";
    EXPECT_EQ(run->exitStatus, 1);
    EXPECT_EQ(run->output, GetParam().emptyFolderOutput);
}

TEST_P(ProgramOutput, LostStandardOutputEndsTheRunWithStatusOne) {
    const std::string out = newFolder();
    const ProgramRun run = runProgramWithStdoutTo("/dev/full", GetParam().program, argumentsFor(out));
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.errors.find("Can not write standard output\n"), std::string::npos) << run.errors;
}

// The names of the files that one folder's listing holds with other bytes than the other's, or alone.
std::vector<std::string> filesThatDiffer(const std::map<std::string, std::string>& files,
                                         const std::map<std::string, std::string>& expected) {
    std::vector<std::string> names;
    for (const auto& [name, text] : files)
        if (const auto other = expected.find(name); other == expected.end() || other->second != text)
            names.push_back(name);
    for (const auto& [name, text] : expected)
        if (!files.contains(name)) names.push_back(name);
    return names;
}

// Started with standard output closed, as some batch systems start jobs, a run must not let a file of its own
// take descriptor 1, where the console text would go into it; the text is lost, which the run reports.
TEST_P(ProgramOutput, AClosedStandardOutputLeavesTheFilesOfACleanRunAndIsReportedAsLost) {
    const std::map<std::string, std::string> clean = filesUnder(cleanRunFolder());
    const std::string out = newFolder();
    const ProgramRun run = runProgramWithDescriptorsClosed({STDOUT_FILENO}, GetParam().program, argumentsFor(out));
    EXPECT_EQ(run.killedBy, 0) << endingOf(run);
    EXPECT_EQ(run.exitStatus, 1) << "a lost standard output must end the run with status 1";
    EXPECT_NE(run.errors.find("Can not write standard output\n"), std::string::npos) << run.errors;
    EXPECT_EQ(filesThatDiffer(filesUnder(out), clean), std::vector<std::string>{})
        << "files that are not those of a clean run";
}

// With standard error closed as well, neither the console text nor the report of its loss may reach a file.
TEST_P(ProgramOutput, ClosedStandardOutputAndErrorLeaveTheFilesOfACleanRunAndStatusOne) {
    const std::map<std::string, std::string> clean = filesUnder(cleanRunFolder());
    const std::string out = newFolder();
    const ProgramRun run =
        runProgramWithDescriptorsClosed({STDOUT_FILENO, STDERR_FILENO}, GetParam().program, argumentsFor(out));
    EXPECT_EQ(run.killedBy, 0) << endingOf(run);
    EXPECT_EQ(run.exitStatus, 1) << "a lost standard output must end the run with status 1";
    EXPECT_EQ(filesThatDiffer(filesUnder(out), clean), std::vector<std::string>{})
        << "files that are not those of a clean run";
}

const std::string emptyFolderRefusal = "ERROR: Empty output folder argument\n";

// The file-size limits lie among the sizes of the programs' files on this map: prennock's seed file of 10 KB,
// skelmar's filament files of 660 to 950 bytes (the limit stops it at a smoothed filament), velquist's
// averaged map of 7.9 MB, halvesk's segment files of about 370 and dovrine's of about 310 bytes.
INSTANTIATE_TEST_SUITE_P(
    EveryProgram, ProgramOutput,
    testing::Values(
        ProgramCase{"prennock", {"{map}", "{out}", "x", "40"}, {"/Seed_points_40.cmm"}, 8192, emptyFolderRefusal},
        ProgramCase{"skelmar",
                    {"{map}", "{seeds}", "{out}", "1", "2.5", "Ascending", "x"},
                    {"/filaments_traced//filament_0.cmm", "/finals_filament_smoothed//filament_smoothed_3.cmm"},
                    930,
                    emptyFolderRefusal},
        ProgramCase{"velquist",
                    {"{map}", "{out}", "40", "1"},
                    {"/dataset_4_averaged_XZ.mrc", "/0_.cmm"},
                    std::size_t{1} << 20,
                    emptyFolderRefusal},
        ProgramCase{"halvesk",
                    {"{map}", "{out}", "40", "1", "{cluster}"},
                    {},
                    300,
                    "Program Running\n" + emptyFolderRefusal + "Program Finished\n"},
        ProgramCase{"dovrine", {"{map}", "{out}", "40", "1"}, {}, 300, emptyFolderRefusal}),
    [](const testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.program); });

// The standard streams that a run starts with closed.
struct ClosedStreams {
    const char* name;
    std::vector<int> descriptors;
};

void PrintTo(const ClosedStreams& c, std::ostream* out) { *out << c.name; }

// A closed stream must stay closed to the run's files whether or not there is a /dev/null to hold it with.
class StartedWithStreamsClosed : public PhantomOutputs,
                                 public testing::WithParamInterface<std::tuple<ClosedStreams, DeviceNodes>> {
protected:
    const std::vector<int>& closedDescriptors() const { return std::get<0>(GetParam()).descriptors; }

    bool standardOutputOpen() const {
        const std::vector<int>& closed = closedDescriptors();
        return std::find(closed.begin(), closed.end(), STDOUT_FILENO) == closed.end();
    }
};

// An old seed file with a second name is rewritten in place; cut off by the full disk, removing it would
// leave the cut-off text under the second name, so it is emptied instead. A closed standard stream must not
// let the file take its number: the text written to that stream, such as the notice of the emptying, would
// then go into the file under both names.
TEST_P(StartedWithStreamsClosed, AnOldOutputWithASecondNameCutOffByAFullDiskIsEmptiedUnderBothNames) {
    if (!canMountPrivateTmpfs()) GTEST_SKIP() << "no private mount namespace here to mount a full tmpfs in";
    const std::string out = newFolder();
    const std::string seedFile = out + "/Seed_points_40.cmm", secondName = out + "/second_name.cmm";
    // Cut to its first byte, the old file frees no page of the disk: the new 10 KB can not fit.
    writeWholeFile(seedFile, "old\n");
    fs::create_hard_link(seedFile, secondName);
    std::vector<FileLeft> filesLeft;
    const ProgramRun run = runProgramOnFullDisk(out, "prennock", {inputs->file("map.mrc"), out, "x", "40"},
                                                filesLeft, closedDescriptors(), std::get<1>(GetParam()));
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(filesLeft, (std::vector<FileLeft>{{seedFile, ""}, {secondName, ""}}))
        << "both names of the cut-off file must hold nothing, and no other file may hold the console text";
    if (!standardOutputOpen()) return;
    EXPECT_NE(run.output.find("Emptied cut-off file " + seedFile + "\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Can not write output file " + seedFile + "\n"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    StandardStreams, StartedWithStreamsClosed,
    testing::Combine(testing::Values(ClosedStreams{"None", {}}, ClosedStreams{"StandardOutput", {STDOUT_FILENO}},
                                     ClosedStreams{"StandardError", {STDERR_FILENO}},
                                     ClosedStreams{"Both", {STDOUT_FILENO, STDERR_FILENO}}),
                     testing::Values(DeviceNodes::Present, DeviceNodes::Absent)),
    [](const testing::TestParamInfo<std::tuple<ClosedStreams, DeviceNodes>>& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == DeviceNodes::Present ? "_WithDevNull" : "_WithoutDeviceNodes");
    });

}  // namespace
