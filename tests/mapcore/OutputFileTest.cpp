// Creating and closing output files: rewriting old files in place, links, and failed writes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "mapcore/OutputFile.h"
#include "tests/support/Console.h"
#include "tests/support/TestMaps.h"

namespace {

namespace fs = std::filesystem;

bool writeFile(const std::string& path, const std::string& text, WriteFailure onFailure) {
    std::ofstream out = createOutputFile(path, std::ios::out, "Can not open output file ", onFailure);
    if (!out) return false;
    out << text;
    return closeOutputFile(out, path, onFailure);
}

struct Rewrite {
    const char* name;
    std::string oldText;
    std::function<void(std::ofstream&)> write;
    std::string expected;
};

void PrintTo(const Rewrite& r, std::ostream* out) { *out << r.name; }

class OutputFileRewrite : public testing::TestWithParam<Rewrite> {};

// An old file holds exactly what the new writing gave it, however long it was.
TEST_P(OutputFileRewrite, LeavesExactlyTheNewText) {
    TempDir dir;
    const std::string path = dir.file("a.cmm");
    writeWholeFile(path, GetParam().oldText);
    std::ofstream out = createOutputFile(path, std::ios::binary, "Can not open output file ", WriteFailure::EndsRun);
    GetParam().write(out);
    EXPECT_TRUE(closeOutputFile(out, path, WriteFailure::EndsRun));
    EXPECT_EQ(readWholeFile(path), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    OldFiles, OutputFileRewrite,
    testing::Values(
        Rewrite{"LongerOldFile", "old text that is longer", [](std::ofstream& out) { out << "new"; }, "new"},
        Rewrite{"ShorterOldFile", "old", [](std::ofstream& out) { out << "new text that is longer"; },
                "new text that is longer"},
        Rewrite{"OneByteOverOneByte", "o", [](std::ofstream& out) { out << "n"; }, "n"},
        Rewrite{"NothingWritten", "old text", [](std::ofstream&) {}, ""},
        Rewrite{"NothingOverAnEmptyFile", "", [](std::ofstream&) {}, ""},
        // As the averaged map's writer does: the head is written again once the body is known.
        Rewrite{"HeadRewrittenAfterTheBody", "old text that is much longer than the new",
                [](std::ofstream& out) {
                    out << "head body";
                    out.seekp(0);
                    out << "HEAD";
                },
                "HEAD body"}),
    [](const testing::TestParamInfo<Rewrite>& info) { return std::string(info.param.name); });

// An old file is rewritten, not replaced: a second name of it sees the new text, and its mode stays.
TEST(OutputFile, RewritesAnExistingFileInPlace) {
    TempDir dir;
    const std::string path = dir.file("a.cmm");
    writeWholeFile(path, "old text that is longer");
    fs::create_hard_link(path, dir.file("second.cmm"));
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(writeFile(path, "new", WriteFailure::EndsRun));
    EXPECT_EQ(readWholeFile(dir.file("second.cmm")), "new");
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST(OutputFile, KeepsTheOwnerOfAnExistingFile) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another owner";
    TempDir dir;
    const std::string path = dir.file("a.cmm");
    writeWholeFile(path, "old");
    const uid_t nobody = 65534;
    ASSERT_EQ(chown(path.c_str(), nobody, nobody), 0);
    EXPECT_TRUE(writeFile(path, "new", WriteFailure::EndsRun));
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, nobody);
    EXPECT_EQ(status.st_gid, nobody);
}

TEST(OutputFile, AWriteProtectedFileIsRefusedAndKept) {
    if (geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root from writing";
    TempDir dir;
    const std::string path = dir.file("a.cmm");
    writeWholeFile(path, "old");
    fs::permissions(path, fs::perms::owner_read);
    bool complete = true;
    EXPECT_EQ(captureStdout([&] { complete = writeFile(path, "new", WriteFailure::Reported); }),
              "Can not open output file " + path + "\n");
    EXPECT_FALSE(complete);
    EXPECT_EQ(readWholeFile(path), "old");
}

// A link the user made is written through, and stays.
TEST(OutputFile, WritesThroughALink) {
    TempDir dir;
    writeWholeFile(dir.file("target.cmm"), "old text that is longer");
    fs::create_symlink(dir.file("target.cmm"), dir.file("link.cmm"));
    EXPECT_TRUE(writeFile(dir.file("link.cmm"), "new", WriteFailure::EndsRun));
    EXPECT_TRUE(fs::is_symlink(dir.file("link.cmm")));
    EXPECT_EQ(readWholeFile(dir.file("target.cmm")), "new");
}

TEST(OutputFile, AFailedWriteIsReportedAndTheRunGoesOn) {
    TempDir dir;
    const std::string path = fullDeviceLink(dir, "full.cmm");
    bool complete = true;
    // More than a stream buffer, so that writes fail before the close as well.
    const std::string text(100000, 'x');
    EXPECT_EQ(captureStdout([&] { complete = writeFile(path, text, WriteFailure::Reported); }),
              "Can not write output file " + path + "\n");
    EXPECT_FALSE(complete);
    EXPECT_TRUE(fs::is_symlink(path));
}

TEST(OutputFile, AFileThatCanNotBeCreatedIsReportedAndTheRunGoesOn) {
    TempDir dir;
    const std::string path = dir.file("missing/a.cmm");
    bool complete = true;
    EXPECT_EQ(captureStdout([&] { complete = writeFile(path, "text", WriteFailure::Reported); }),
              "Can not open output file " + path + "\n");
    EXPECT_FALSE(complete);
}

TEST(OutputFileDeathTest, AFailedWriteEndsTheRunWithStatusOne) {
    TempDir dir;
    const std::string path = fullDeviceLink(dir, "full.cmm");
    EXPECT_FAILS_WITH(writeFile(path, "short", WriteFailure::EndsRun), "Can not write output file .*full.cmm\n");
}

}  // namespace
