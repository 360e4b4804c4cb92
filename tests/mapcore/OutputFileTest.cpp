// Creating and closing output files: rewriting old files in place, links, and failed writes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "mapcore/FilesBeingWritten.h"
#include "mapcore/OutputFile.h"
#include "tests/support/ChildProcess.h"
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

// Permission bits do not stop root, so the writing is done by a child that has dropped to nobody. The folder
// lets it in and write, so that a writer that removed the old file and made a new one would get through.
TEST(OutputFile, AWriteProtectedFileIsRefusedAndKept) {
    TempDir dir;
    fs::permissions(dir.path(), fs::perms::all);
    const std::string path = dir.file("a.cmm");
    writeWholeFile(path, "old");
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(path, readOnly);
    const std::optional<std::string> printed = runUnprivileged([&] {
        bool complete = true;
        const std::string text = captureStdout([&] { complete = writeFile(path, "new", WriteFailure::Reported); });
        return text + (complete ? "complete" : "refused");
    });
    if (!printed) GTEST_SKIP() << "root here can not drop to user " << unprivilegedId;
    EXPECT_EQ(*printed, "Can not open output file " + path + "\nrefused");
    EXPECT_EQ(readWholeFile(path), "old");
    EXPECT_EQ(fs::status(path).permissions(), readOnly);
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

// A run that ends in the middle of writing removes the files it was writing, new and old ones alike.
TEST(CutOffFiles, AreRemovedWithoutAWord) {
    TempDir dir;
    const std::string newPath = dir.file("new.cmm"), oldPath = dir.file("old.cmm");
    writeWholeFile(oldPath, "old text");
    const std::string openFailure = "Can not open output file ";
    std::ofstream newFile = createOutputFile(newPath, std::ios::out, openFailure, WriteFailure::EndsRun);
    std::ofstream oldFile = createOutputFile(oldPath, std::ios::out, openFailure, WriteFailure::EndsRun);
    newFile << "new" << std::flush;
    oldFile << "new" << std::flush;
    EXPECT_EQ(captureStdout(removeFilesBeingWritten), "");
    EXPECT_FALSE(fs::exists(newPath));
    EXPECT_FALSE(fs::exists(oldPath));
}

// An old file rewritten in place needs no right to its folder, so it may be cut off where it can not be
// removed: the user is told which file was left incomplete.
TEST(CutOffFiles, OneThatCanNotBeRemovedIsNamed) {
    TempDir dir;
    const std::string path = dir.file("a.cmm");
    writeWholeFile(path, "old text");
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
    const fs::perms enterOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(dir.path(), enterOnly);
    const std::optional<std::string> printed = runUnprivileged([&] {
        std::ofstream out = createOutputFile(path, std::ios::out, "Can not open output file ", WriteFailure::Reported);
        if (!out) return std::string("not opened");
        out << "new" << std::flush;
        return captureStdout(removeFilesBeingWritten);
    });
    fs::permissions(dir.path(), fs::perms::owner_all);
    if (!printed) GTEST_SKIP() << "root here can not drop to user " << unprivilegedId;
    EXPECT_EQ(*printed, "Can not remove cut-off file " + path + "\n");
    EXPECT_TRUE(fs::exists(path));
}

// A file that could not be created was never being written: a file of that name made later is not the run's.
TEST(CutOffFiles, AFileThatCouldNotBeCreatedIsNotRemovedLater) {
    TempDir dir;
    const std::string path = dir.file("missing/a.cmm");
    EXPECT_EQ(captureStdout([&] {
                  createOutputFile(path, std::ios::out, "Can not open output file ", WriteFailure::Reported);
              }),
              "Can not open output file " + path + "\n");
    fs::create_directory(dir.file("missing"));
    writeWholeFile(path, "made by hand");
    EXPECT_EQ(captureStdout(removeFilesBeingWritten), "");
    EXPECT_EQ(readWholeFile(path), "made by hand");
}

TEST(OutputFileDeathTest, AFailedWriteEndsTheRunWithStatusOne) {
    TempDir dir;
    const std::string path = fullDeviceLink(dir, "full.cmm");
    EXPECT_FAILS_WITH(writeFile(path, "short", WriteFailure::EndsRun), "Can not write output file .*full.cmm\n");
}

}  // namespace
