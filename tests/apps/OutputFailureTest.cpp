// Each program run where its output cannot be written must end with status 1 and say which file failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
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
};

void PrintTo(const ProgramCase& c, std::ostream* out) { *out << c.program; }

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// One phantom map with filament bundles and membranes, its filament seeds and a membrane cluster file,
// all on row 40, where every program finds something to write.
class ProgramOutput : public testing::TestWithParam<ProgramCase> {
protected:
    static void SetUpTestSuite() { inputs = makePhantomInputs().release(); }
    static void TearDownTestSuite() {
        delete inputs;
        inputs = nullptr;
    }

    // A fresh output folder.
    std::string newFolder() {
        const std::string folder = dir.file("out" + std::to_string(folders++));
        fs::create_directory(folder);
        return folder;
    }

    std::vector<std::string> argumentsFor(const std::string& out) const {
        return withPhantomInputs(GetParam().arguments, *inputs, out);
    }

    // The files to break: those of the case, or the first (by name) that a clean run writes.
    std::vector<std::string> filesToBreak() {
        if (!GetParam().files.empty()) return GetParam().files;
        const std::string out = newFolder();
        const ProgramRun clean = runProgram(GetParam().program, argumentsFor(out));
        EXPECT_EQ(clean.exitStatus, 0) << clean.output;
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(out)) names.push_back("/" + entry.path().filename().string());
        std::sort(names.begin(), names.end());
        if (names.empty()) return {};
        return {names.front()};
    }

    static TempDir* inputs;
    TempDir dir;
    int folders = 0;
};

TempDir* ProgramOutput::inputs = nullptr;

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
    std::vector<std::string> filesLeft;
    const ProgramRun run = runProgramOnFullDisk(out, GetParam().program, argumentsFor(out), filesLeft);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(lastLine(run.output).rfind("Can not write output file " + out + "/", 0), 0u) << lastLine(run.output);
    EXPECT_TRUE(filesLeft.empty()) << filesLeft.front();
}

TEST_P(ProgramOutput, LostStandardOutputEndsTheRunWithStatusOne) {
    const std::string out = newFolder();
    const ProgramRun run = runProgramWithStdoutTo("/dev/full", GetParam().program, argumentsFor(out));
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.errors.find("Can not write standard output\n"), std::string::npos) << run.errors;
}

INSTANTIATE_TEST_SUITE_P(
    EveryProgram, ProgramOutput,
    testing::Values(
        ProgramCase{"prennock", {"{map}", "{out}", "x", "40"}, {"/Seed_points_40.cmm"}},
        ProgramCase{"skelmar",
                    {"{map}", "{seeds}", "{out}", "1", "2.5", "Ascending", "x"},
                    {"/filaments_traced//filament_0.cmm", "/finals_filament_smoothed//filament_smoothed_3.cmm"}},
        ProgramCase{"velquist", {"{map}", "{out}", "40", "1"}, {"/dataset_4_averaged_XZ.mrc", "/0_.cmm"}},
        ProgramCase{"halvesk", {"{map}", "{out}", "40", "1", "{cluster}"}, {}},
        ProgramCase{"dovrine", {"{map}", "{out}", "40", "1"}, {}}),
    [](const testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.program); });

}  // namespace
