// Marker files that are not files: devices and sockets are refused before a byte is read, as a device may
// never end (/dev/urandom) or never end a line (/dev/zero); a FIFO is read as a file; a folder can not be
// opened. Skelmar ends on its seed file, halvesk goes on with its next cluster file.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/apps/MembraneProgramRuns.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Programs.h"
#include "tests/support/TestMaps.h"

namespace {

namespace fs = std::filesystem;

// A faulty reader never ends on some of these paths; the bounds end it, so that the test fails and goes on.
const RunBounds bounds{.seconds = 20, .memoryBytes = std::size_t{1} << 30};

// Whether the text has the message as the end of a line: halvesk prints the first one after the output folder.
bool endsALine(const std::string& text, const std::string& message) {
    return text.find(message + "\n") != std::string::npos;
}

// Binds a Unix socket at path; the socket file stays when the socket is closed.
void makeSocket(const std::string& path) {
    const int descriptor = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(descriptor, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    EXPECT_EQ(bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
    close(descriptor);
}

struct MarkerPath {
    const char* name;
    // Makes the path to give as the marker file, in dir, or names one that exists already.
    std::function<std::string(const TempDir& dir)> make;
    bool refused;  // refused as not a regular file or a FIFO; otherwise it can not be opened
};

void PrintTo(const MarkerPath& p, std::ostream* out) { *out << p.name; }

std::string messageFor(const MarkerPath& p, const std::string& path) {
    return p.refused ? "Invalid marker file " + path + ": it is not a regular file or a FIFO"
                     : "Can not open binary input file " + path;
}

// One phantom map with filaments and a membrane, with its seed file and cluster file at row 40.
class MarkerRuns : public PhantomInputsTest {
protected:
    static std::vector<std::string> skelmarArguments(const std::string& seeds, const std::string& out) {
        return {inputs->file("map.mrc"), seeds, out, "1", "2.5", "Ascending", "x"};
    }
    static std::vector<std::string> halveskArguments(const std::string& out, const std::string& firstCluster) {
        return {inputs->file("map.mrc"), out, "40", "1", firstCluster, inputs->file("cluster.cmm")};
    }

    TempDir dir;
};

class MarkerInput : public MarkerRuns, public testing::WithParamInterface<MarkerPath> {};

TEST_P(MarkerInput, AsTheSeedFileEndsSkelmarWithStatusOne) {
    const std::string path = GetParam().make(dir);
    const ProgramRun run = runProgramWithin(bounds, "skelmar", skelmarArguments(path, outputFolder(dir, "out")));
    EXPECT_EQ(run.killedBy, 0) << "the run did not end by itself";
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(lastLine(run.output), messageFor(GetParam(), path) + "\n");
}

// The cluster file is reported and gives no segment; the valid cluster file after it gives the same files as
// it does after a missing one.
TEST_P(MarkerInput, AsAClusterFileIsReportedAndHalveskGoesOn) {
    const std::string path = GetParam().make(dir);
    const std::string reference = outputFolder(dir, "reference"), out = outputFolder(dir, "out");
    const ProgramRun missing = runProgram("halvesk", halveskArguments(reference, dir.file("missing.cmm")));
    ASSERT_EQ(missing.exitStatus, 0);
    const std::vector<std::string> names = fileNames(reference);
    ASSERT_FALSE(names.empty()) << "the valid cluster file gives segment files";

    const ProgramRun run = runProgramWithin(bounds, "halvesk", halveskArguments(out, path));
    EXPECT_EQ(run.killedBy, 0) << "the run did not end by itself";
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_TRUE(endsALine(run.output, messageFor(GetParam(), path))) << run.output;
    EXPECT_EQ(lastLine(run.output), "Program Finished\n");
    ASSERT_EQ(fileNames(out), names);
    for (const std::string& name : names)
        EXPECT_EQ(readWholeFile(out + "/" + name), readWholeFile(reference + "/" + name)) << name;
}

INSTANTIATE_TEST_SUITE_P(
    PathsOfOtherTypes, MarkerInput,
    testing::Values(MarkerPath{"Zero", [](const TempDir&) { return std::string("/dev/zero"); }, true},
                    MarkerPath{"Urandom", [](const TempDir&) { return std::string("/dev/urandom"); }, true},
                    MarkerPath{"Null", [](const TempDir&) { return std::string("/dev/null"); }, true},
                    MarkerPath{"Socket",
                               [](const TempDir& dir) {
                                   makeSocket(dir.file("socket.cmm"));
                                   return dir.file("socket.cmm");
                               },
                               true},
                    MarkerPath{"Folder",
                               [](const TempDir& dir) {
                                   fs::create_directory(dir.file("folder.cmm"));
                                   return dir.file("folder.cmm");
                               },
                               false}),
    [](const testing::TestParamInfo<MarkerPath>& info) { return std::string(info.param.name); });

// Writes text into a FIFO from a child process, as a decompressor feeding the program would. Should the
// program never open the FIFO, stop() ends the writer, which waits in the open.
class FifoWriter {
public:
    FifoWriter(const std::string& path, const std::string& text)
        : writer_([path, text] {
              const int descriptor = open(path.c_str(), O_WRONLY);
              if (descriptor < 0) _exit(1);
              if (!writeWhole(descriptor, text)) _exit(1);
              close(descriptor);
          }) {}
    void stop() { writer_.stop(); }

private:
    ChildProcess writer_;
};

class MarkerFifo : public MarkerRuns {};

// Each program reads its marker file once, from a FIFO as from a regular file.
TEST_F(MarkerFifo, GivesSkelmarTheFilesOfARegularSeedFile) {
    const std::string regular = outputFolder(dir, "regular"), out = outputFolder(dir, "out");
    const ProgramRun reference = runProgram("skelmar", skelmarArguments(inputs->file("seeds.cmm"), regular));
    ASSERT_EQ(reference.exitStatus, 0);
    const std::string fifo = dir.file("seeds.cmm");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    FifoWriter writer(fifo, readWholeFile(inputs->file("seeds.cmm")));
    const ProgramRun run = runProgramWithin(bounds, "skelmar", skelmarArguments(fifo, out));
    writer.stop();
    EXPECT_EQ(run.killedBy, 0) << "the run did not end by itself";
    EXPECT_EQ(run.exitStatus, 0);
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(regular))
        if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), regular).string());
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files)
        EXPECT_EQ(readWholeFile(out + "/" + file), readWholeFile(regular + "/" + file)) << file;
}

TEST_F(MarkerFifo, GivesHalveskTheSegmentFilesOfARegularClusterFile) {
    const std::string regular = outputFolder(dir, "regular"), out = outputFolder(dir, "out");
    const std::vector<std::string> regularArguments = {inputs->file("map.mrc"), regular, "40", "1",
                                                       inputs->file("cluster.cmm")};
    const ProgramRun reference = runProgram("halvesk", regularArguments);
    ASSERT_EQ(reference.exitStatus, 0);
    const std::vector<std::string> names = fileNames(regular);
    ASSERT_FALSE(names.empty());
    const std::string fifo = dir.file("cluster.cmm");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    FifoWriter writer(fifo, readWholeFile(inputs->file("cluster.cmm")));
    const ProgramRun run = runProgramWithin(bounds, "halvesk", {inputs->file("map.mrc"), out, "40", "1", fifo});
    writer.stop();
    EXPECT_EQ(run.killedBy, 0) << "the run did not end by itself";
    EXPECT_EQ(run.exitStatus, 0);
    ASSERT_EQ(fileNames(out), names);
    for (const std::string& name : names)
        EXPECT_EQ(readWholeFile(out + "/" + name), readWholeFile(regular + "/" + name)) << name;
}

}  // namespace
