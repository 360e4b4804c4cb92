// Programs writing into pipes whose readers are gone, as when a pager is quit or a compressor dies: SIGPIPE
// must not kill them; the write fails, and the run ends with status 1 and says what failed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/apps/MembraneProgramRuns.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Programs.h"
#include "tests/support/TestMaps.h"

namespace {

namespace fs = std::filesystem;

const RunBounds bounds{.seconds = 60, .memoryBytes = std::size_t{2} << 30};

std::string signalName(int signal) { return signal == 0 ? "none" : strsignal(signal); }

struct ProgramCase {
    const char* program;
    std::vector<std::string> arguments;  // {map}, {seeds}, {cluster} and {out} stand for the fixture's paths
};

void PrintTo(const ProgramCase& c, std::ostream* out) { *out << c.program; }

// One phantom map with filament bundles and membranes, its filament seeds and a membrane cluster file, all
// on row 40, where every program finds something to print.
class ClosedStandardOutput : public PhantomInputsTest, public testing::WithParamInterface<ProgramCase> {
protected:
    std::vector<std::string> argumentsFor(const std::string& out) const {
        return withPhantomInputs(GetParam().arguments, *inputs, out);
    }

    TempDir dir;
};

// The reader is gone before the program starts, so its first line already meets the closed pipe.
TEST_P(ClosedStandardOutput, EndsTheRunWithStatusOneAndNoSignal) {
    const ProgramRun run =
        runProgramWithClosedStdout(bounds, GetParam().program, argumentsFor(outputFolder(dir, "out")));
    EXPECT_EQ(run.killedBy, 0) << "killed by " << signalName(run.killedBy);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.errors.find("Can not write standard output\n"), std::string::npos) << run.errors;
}

INSTANTIATE_TEST_SUITE_P(
    EveryProgram, ClosedStandardOutput,
    testing::Values(ProgramCase{"prennock", {"{map}", "{out}", "x", "40"}},
                    ProgramCase{"skelmar", {"{map}", "{seeds}", "{out}", "1", "2.5", "Ascending", "x"}},
                    ProgramCase{"velquist", {"{map}", "{out}", "40", "1"}},
                    ProgramCase{"halvesk", {"{map}", "{out}", "40", "1", "{cluster}"}},
                    ProgramCase{"dovrine", {"{map}", "{out}", "40", "1"}}),
    [](const testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.program); });

// The averaged map of a 48 x 128 x 40 map is 984 KB, far more than a pipe holds, so the writes go on after
// the reader of the FIFO has taken one byte and closed it.
TEST(ClosedAveragedMapFifo, EndsVelquistWithStatusOneBeforeAnyClusterFile) {
    TempDir dir;
    const std::string mapPath = dir.file("phantom.mrc");
    writePhantom(mapPath, {"--size", "48", "128", "40"});
    const std::vector<std::string> regularArguments = {mapPath, outputFolder(dir, "regular"), "5", "1"};
    ASSERT_EQ(runProgram("velquist", regularArguments).exitStatus, 0);
    ASSERT_GE(fileNames(dir.file("regular")).size(), 2u) << "the averaged map and at least one cluster file";
    ASSERT_GT(fs::file_size(dir.file("regular/dataset_4_averaged_XZ.mrc")), 65536u);

    const std::string out = outputFolder(dir, "out");
    const std::string fifo = out + "/dataset_4_averaged_XZ.mrc";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ChildProcess reader([&fifo] {
        const int descriptor = open(fifo.c_str(), O_RDONLY);
        if (descriptor < 0) return;
        char byte;
        [[maybe_unused]] const ssize_t taken = read(descriptor, &byte, 1);
        close(descriptor);
    });
    const ProgramRun run = runProgramWithin(bounds, "velquist", {mapPath, out, "5", "1"});
    reader.stop();

    EXPECT_EQ(run.killedBy, 0) << "killed by " << signalName(run.killedBy);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(lastLine(run.output), "Can not write output file " + fifo + "\n");
    EXPECT_EQ(fileNames(out), std::vector<std::string>{"dataset_4_averaged_XZ.mrc"});
    EXPECT_TRUE(fs::is_fifo(fifo)) << "the FIFO the user made stays";
}

}  // namespace
