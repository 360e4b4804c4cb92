// Each program run with too little memory for its map, or for its averaged map, must end with status 1,
// say what could not be allocated and how much it needed, and leave no output file.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Programs.h"
#include "tests/support/TestMaps.h"

namespace {

namespace fs = std::filesystem;

// 64 x 256 x 512 voxels: a map of 33.5 MB, large against everything else a program holds, with short
// sections so that the buffer of map sections stays small beside it.
constexpr int nx = 64, ny = 256, nz = 512;
constexpr std::size_t mapBytes = std::size_t{4} * nx * ny * nz;
constexpr std::size_t megabyte = 1000000;
constexpr const char* mapMegabytes = "34";

struct ProgramCase {
    const char* program;
    std::vector<std::string> arguments;  // {map}, {missing} and {out} stand for the fixture's paths
};

void PrintTo(const ProgramCase& c, std::ostream* out) { *out << c.program; }

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::vector<std::string> regularFilesIn(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(entry.path().string());
    return files;
}

class ProgramMemory : public testing::TestWithParam<ProgramCase> {
protected:
    static void SetUpTestSuite() {
        inputs = new TempDir;
        TestMapHeader header;
        header.nx = nx;
        header.ny = ny;
        header.nz = nz;
        writeTestMap(inputs->file("map.mrc"), header, [](int x, int y, int z) { return float((x + y + z) % 7); });
    }
    static void TearDownTestSuite() {
        delete inputs;
        inputs = nullptr;
    }

    void SetUp() override {
#ifdef __SANITIZE_ADDRESS__
        GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space, so no address-space limit can hold";
#endif
    }

    std::vector<std::string> argumentsFor(const std::string& map, const std::string& out) const {
        std::vector<std::string> arguments;
        for (const std::string& word : GetParam().arguments) {
            if (word == "{map}") arguments.push_back(map);
            else if (word == "{missing}") arguments.push_back(dir.file("missing.cmm"));
            else if (word == "{out}") arguments.push_back(out);
            else arguments.push_back(word);
        }
        return arguments;
    }

    // The least address space, to 64 KiB, in which the program starts, prints and ends on a map that cannot
    // be opened: everything it holds but what grows with the map.
    std::size_t addressSpaceWithoutMap() const {
        const std::string out = dir.file("base");
        fs::create_directory(out);
        const std::vector<std::string> arguments = argumentsFor(dir.file("missing.mrc"), out);
        std::size_t enough = 256 * megabyte, tooLittle = 0;
        while (enough - tooLittle > 65536) {
            const std::size_t limit = (enough + tooLittle) / 2;
            const ProgramRun run = runProgramWithAddressSpaceLimit(limit, GetParam().program, arguments);
            const bool ended =
                run.exitStatus == 1 && run.output.find("Can not open binary input file") != std::string::npos;
            (ended ? enough : tooLittle) = limit;
        }
        return enough;
    }

    void expectCleanEnd(std::size_t limit, const std::string& message) {
        const std::string out = dir.file("out");
        fs::create_directory(out);
        const ProgramRun run =
            runProgramWithAddressSpaceLimit(limit, GetParam().program, argumentsFor(inputs->file("map.mrc"), out));
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_TRUE(endsWith(run.output, message + "\n")) << run.output;
        EXPECT_EQ(run.errors.find("terminate called"), std::string::npos) << run.errors;
        const std::vector<std::string> files = regularFilesIn(out);
        EXPECT_TRUE(files.empty()) << files.front();
    }

    static TempDir* inputs;
    TempDir dir;
};

TempDir* ProgramMemory::inputs = nullptr;

// The programs that hold the map and the averaged map at once.
class AveragingProgramMemory : public ProgramMemory {};

// Half a map more than the program needs without one.
TEST_P(ProgramMemory, NoRoomForTheMapEndsTheRunCleanly) {
    expectCleanEnd(addressSpaceWithoutMap() + mapBytes / 2,
                   "Not enough memory for the map of " + inputs->file("map.mrc") + ": " + mapMegabytes + " MB");
}

// One and a half maps more than the program needs without one: the map fits, the averaged map beside it not.
TEST_P(AveragingProgramMemory, NoRoomForTheAveragedMapEndsTheRunCleanly) {
    expectCleanEnd(addressSpaceWithoutMap() + mapBytes * 3 / 2,
                   std::string("Not enough memory for the averaged map: ") + mapMegabytes + " MB");
}

std::string nameOf(const testing::TestParamInfo<ProgramCase>& info) { return info.param.program; }

const ProgramCase velquist{"velquist", {"{map}", "{out}", "120", "-1"}};
const ProgramCase dovrine{"dovrine", {"{map}", "{out}", "120", "-1"}};

INSTANTIATE_TEST_SUITE_P(EveryProgram, ProgramMemory,
                         testing::Values(ProgramCase{"prennock", {"{map}", "{out}", "x", "120"}},
                                         ProgramCase{"skelmar",
                                                     {"{map}", "{missing}", "{out}", "1", "2.5", "Descending", "x"}},
                                         velquist, ProgramCase{"halvesk", {"{map}", "{out}", "120", "-1", "{missing}"}},
                                         dovrine),
                         nameOf);
INSTANTIATE_TEST_SUITE_P(Averaging, AveragingProgramMemory, testing::Values(velquist, dovrine), nameOf);

}  // namespace
