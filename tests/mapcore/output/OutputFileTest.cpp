// Creating and closing output files: rewriting old files in place, links, failed writes, and what a failure
// leaves of a file cut off.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <string>

#include "mapcore/output/FilesBeingWritten.h"
#include "mapcore/output/OutputFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Console.h"
#include "tests/support/TestMaps.h"

namespace {

namespace fs = std::filesystem;

const char* const openFailure = "Can not open output file ";

bool writeFile(const std::string& path, const std::string& text, WriteFailure onFailure) {
    OutputFile out(path, openFailure, onFailure);
    if (!out.isOpen()) return false;
    out.stream() << text;
    return out.close();
}

struct Rewrite {
    const char* name;
    std::string oldText;
    std::function<void(std::ostream&)> write;
    std::string expected;
};

void PrintTo(const Rewrite& r, std::ostream* out) { *out << r.name; }

class OutputFileRewrite : public testing::TestWithParam<Rewrite> {};

// An old file holds exactly what the new writing gave it, however long it was.
TEST_P(OutputFileRewrite, LeavesExactlyTheNewText) {
    TempDir dir;
    const std::string path = dir.file("a.cmm");
    writeWholeFile(path, GetParam().oldText);
    OutputFile out(path, openFailure, WriteFailure::EndsRun);
    GetParam().write(out.stream());
    EXPECT_TRUE(out.close());
    EXPECT_EQ(readWholeFile(path), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    OldFiles, OutputFileRewrite,
    testing::Values(
        Rewrite{"LongerOldFile", "old text that is longer", [](std::ostream& out) { out << "new"; }, "new"},
        Rewrite{"ShorterOldFile", "old", [](std::ostream& out) { out << "new text that is longer"; },
                "new text that is longer"},
        Rewrite{"OneByteOverOneByte", "o", [](std::ostream& out) { out << "n"; }, "n"},
        // Pieces that fit the stream's buffer, then one larger than it, then a number.
        Rewrite{"PiecesAroundOneLargerThanTheBuffer", "old",
                [](std::ostream& out) { out << "head " << std::string(20000, 'x') << " " << 1.5f; },
                "head " + std::string(20000, 'x') + " 1.5"},
        Rewrite{"OneByteOverALongerFile", "old text", [](std::ostream& out) { out << "n"; }, "n"},
        Rewrite{"NothingWritten", "old text", [](std::ostream&) {}, ""},
        Rewrite{"NothingOverAnEmptyFile", "", [](std::ostream&) {}, ""}),
    [](const testing::TestParamInfo<Rewrite>& info) { return std::string(info.param.name); });

// An old file is cut to its first byte, which the first byte written replaces, so a writer may not skip
// ahead: a seek fails the stream, and the file is not reported complete with an old byte left in it.
TEST(OutputFile, ASeekFailsTheStreamAndLeavesNoOldByte) {
    TempDir dir;
    const std::string path = dir.file("a.cmm");
    writeWholeFile(path, "OLDTEXT");
    bool complete = true;
    const std::string printed = captureStdout([&] {
        OutputFile out(path, openFailure, WriteFailure::Reported);
        out.stream().seekp(3);
        EXPECT_TRUE(out.stream().fail()) << "the seek went through";
        out.stream() << "new";
        complete = out.close();
    });
    EXPECT_FALSE(complete);
    EXPECT_EQ(printed, "Can not write output file " + path + "\n");
    EXPECT_FALSE(fs::exists(path)) << "left holding " << testing::PrintToString(readWholeFile(path));
}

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
    OutputFile newFile(newPath, openFailure, WriteFailure::EndsRun), oldFile(oldPath, openFailure, WriteFailure::EndsRun);
    newFile.stream() << "new" << std::flush;
    oldFile.stream() << "new" << std::flush;
    EXPECT_EQ(captureStdout(removeFilesBeingWritten), "");
    EXPECT_FALSE(fs::exists(newPath));
    EXPECT_FALSE(fs::exists(oldPath));
}

// A file that another name keeps can not be removed: it is emptied, under every name, and named.
struct KeptName {
    const char* name;
    // Makes the path that the run writes, beside the old file at target, and returns it.
    std::function<std::string(const TempDir& dir, const std::string& target)> make;
};

void PrintTo(const KeptName& k, std::ostream* out) { *out << k.name; }

class CutOffFileWithAnotherName : public testing::TestWithParam<KeptName> {};

TEST_P(CutOffFileWithAnotherName, IsEmptiedUnderEveryNameAndNamed) {
    TempDir dir;
    const std::string target = dir.file("target.cmm");
    writeWholeFile(target, "old text that is longer than the new");
    const std::string path = GetParam().make(dir, target);
    OutputFile out(path, openFailure, WriteFailure::EndsRun);
    out.stream() << "a part" << std::flush;
    EXPECT_EQ(captureStdout(removeFilesBeingWritten), "Emptied cut-off file " + path + "\n");
    EXPECT_EQ(readWholeFile(path), "");
    EXPECT_EQ(readWholeFile(target), "");
}

INSTANTIATE_TEST_SUITE_P(
    Links, CutOffFileWithAnotherName,
    testing::Values(KeptName{"HardLink",
                             [](const TempDir& dir, const std::string& target) {
                                 fs::create_hard_link(target, dir.file("second.cmm"));
                                 return dir.file("second.cmm");
                             }},
                    KeptName{"SymbolicLink",
                             [](const TempDir& dir, const std::string& target) {
                                 fs::create_symlink(target, dir.file("link.cmm"));
                                 return dir.file("link.cmm");
                             }}),
    [](const testing::TestParamInfo<KeptName>& info) { return std::string(info.param.name); });

// An old file rewritten in place needs no right to its folder, so it may be cut off where it can not be
// removed: it is emptied, and the user is told which file it was.
TEST(CutOffFiles, OneThatCanNotBeRemovedIsEmptiedAndNamed) {
    TempDir dir;
    const std::string path = dir.file("a.cmm");
    writeWholeFile(path, "old text");
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
    const fs::perms enterOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(dir.path(), enterOnly);
    const std::optional<std::string> printed = runUnprivileged([&] {
        OutputFile out(path, openFailure, WriteFailure::Reported);
        if (!out.isOpen()) return std::string("not opened");
        out.stream() << "new" << std::flush;
        return captureStdout(removeFilesBeingWritten);
    });
    fs::permissions(dir.path(), fs::perms::owner_all);
    if (!printed) GTEST_SKIP() << "root here can not drop to user " << unprivilegedId;
    EXPECT_EQ(*printed, "Emptied cut-off file " + path + "\n");
    EXPECT_EQ(readWholeFile(path), "");
}

// Another process may put its own file at the path while the run writes: that file is not the run's.
TEST(CutOffFiles, AFilePutAtThePathMeanwhileIsLeftAlone) {
    TempDir dir;
    const std::string path = dir.file("a.cmm"), other = dir.file("other.cmm");
    writeWholeFile(other, "another program's file");
    OutputFile out(path, openFailure, WriteFailure::EndsRun);
    out.stream() << "a part" << std::flush;
    ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
    EXPECT_EQ(captureStdout(removeFilesBeingWritten), "");
    EXPECT_EQ(readWholeFile(path), "another program's file");
}

// A writer left by an exception, such as a lack of memory, leaves no cut-off text under any name.
TEST(CutOffFiles, AFileLeftOpenByAnExceptionIsRemoved) {
    TempDir dir;
    const std::string newPath = dir.file("new.cmm"), oldPath = dir.file("old.cmm");
    writeWholeFile(oldPath, "old text");
    fs::create_hard_link(oldPath, dir.file("second.cmm"));
    const std::string printed = captureStdout([&] {
        try {
            OutputFile newFile(newPath, openFailure, WriteFailure::EndsRun);
            OutputFile oldFile(oldPath, openFailure, WriteFailure::EndsRun);
            newFile.stream() << "a part" << std::flush;
            oldFile.stream() << "a part" << std::flush;
            throw std::bad_alloc();
        } catch (const std::bad_alloc&) {
        }
    });
    EXPECT_EQ(printed, "Emptied cut-off file " + oldPath + "\n");
    EXPECT_FALSE(fs::exists(newPath));
    EXPECT_EQ(readWholeFile(dir.file("second.cmm")), "");
}

// A file that could not be created was never being written: a file of that name made later is not the run's.
TEST(CutOffFiles, AFileThatCouldNotBeCreatedIsNotRemovedLater) {
    TempDir dir;
    const std::string path = dir.file("missing/a.cmm");
    EXPECT_EQ(captureStdout([&] { OutputFile out(path, openFailure, WriteFailure::Reported); }),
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
