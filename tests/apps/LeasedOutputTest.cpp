// An output file that another process holds a read lease on, as Samba's oplocks and NFS delegations hold
// files that clients have open: opening it for writing breaks the lease, and the open waits until the holder
// gives the lease up. A run must wait for that as any writer does, and then rewrite the file as a clean run.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/apps/MembraneProgramRuns.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Programs.h"
#include "tests/support/TestMaps.h"

namespace {

using namespace std::chrono_literals;

// What the holder writes once it holds the lease; otherwise it writes refusedWords and the kernel's reason.
const std::string heldLine = "held\n";
const std::string refusedWords = "F_SETLEASE refused: ";

// How long the holder keeps the lease once its break has begun, as a client takes time to answer the server.
constexpr auto answerTime = 1s;

void writeLine(int descriptor, const std::string& line) {
    if (!writeWhole(descriptor, line)) throw std::runtime_error("cannot tell the test about the lease");
}

// In the holder's process: takes a read lease on the file, says so on reportEnd, waits for the lease's break
// to begin (F_GETLEASE then answers the type the lease is being broken to) and gives the lease up answerTime
// later. SIGIO, which the kernel sends when the break begins and whose default action would end the holder,
// is ignored: the holder looks at the lease instead.
void holdReadLease(const std::string& path, int reportEnd) {
    signal(SIGIO, SIG_IGN);
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) throw std::runtime_error("cannot open " + path);
    if (fcntl(descriptor, F_SETLEASE, F_RDLCK) != 0) {
        writeLine(reportEnd, refusedWords + std::strerror(errno) + "\n");
        return;
    }
    writeLine(reportEnd, heldLine);
    while (fcntl(descriptor, F_GETLEASE) == F_RDLCK) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(answerTime);
    fcntl(descriptor, F_SETLEASE, F_UNLCK);
    close(descriptor);
}

// A process of its own that holds a read lease on a file until its break, as holdReadLease does.
class ReadLeaseHolder {
public:
    explicit ReadLeaseHolder(const std::string& path)
        : ends_(reportPipe()), holder_([&] {
              close(ends_[0]);
              holdReadLease(path, ends_[1]);
          }) {
        close(ends_[1]);
    }
    ~ReadLeaseHolder() { close(ends_[0]); }
    ReadLeaseHolder(const ReadLeaseHolder&) = delete;
    ReadLeaseHolder& operator=(const ReadLeaseHolder&) = delete;

    // The holder's first line: heldLine, or refusedWords and a reason; empty when it ended before it said.
    std::string firstLine() const {
        std::string line;
        for (char c = 0; line.empty() || line.back() != '\n';) {
            const ssize_t n = read(ends_[0], &c, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            line += c;
        }
        return line;
    }

private:
    // Closed when a program starts, so that no run holds the holder's reports open.
    static std::array<int, 2> reportPipe() {
        std::array<int, 2> ends{};
        if (pipe2(ends.data(), O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
        return ends;
    }

    const std::array<int, 2> ends_;  // the reading end, then the end the holder writes its reports to
    ChildProcess holder_;
};

// Bounds well beyond the kernel's own wait for a lease holder (lease-break-time, 45 seconds by default).
const RunBounds bounds{.seconds = 120};

class LeasedOutput : public PhantomInputsTest {
protected:
    TempDir dir;
};

TEST_F(LeasedOutput, AnOutputUnderAReadLeaseIsRewrittenOnceTheHolderGivesTheLeaseUp) {
    const std::string out = outputFolder(dir, "out"), seedFile = out + "/Seed_points_40.cmm";
    const std::vector<std::string> arguments = {inputs->file("map.mrc"), out, "x", "40"};
    const ProgramRun clean = runProgram("prennock", arguments);
    ASSERT_EQ(clean.exitStatus, 0) << clean.output;
    const std::string cleanText = readWholeFile(seedFile);
    // Another text in the old file shows whether the run rewrote it.
    writeWholeFile(seedFile, "old\n");

    ReadLeaseHolder holder(seedFile);
    const std::string line = holder.firstLine();
    if (line.rfind(refusedWords, 0) == 0) GTEST_SKIP() << "no read lease on a file here: " << line;
    ASSERT_EQ(line, heldLine) << "the lease holder failed before it took its lease";

    const ProgramRun run = runProgramWithin(bounds, "prennock", arguments);
    EXPECT_EQ(run.killedBy, 0) << endingOf(run);
    EXPECT_EQ(run.exitStatus, 0) << "a leased output must be waited for, not refused: " << lastLine(run.output);
    EXPECT_TRUE(run.output == clean.output) << "the console text is not that of a clean run";
    EXPECT_TRUE(readWholeFile(seedFile) == cleanText) << "the seed file is not that of a clean run";
}

}  // namespace
