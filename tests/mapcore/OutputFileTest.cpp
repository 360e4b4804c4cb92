// Creating and closing output files: replacement of old files, links, and failed writes.
#include <gtest/gtest.h>

#include <filesystem>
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

// An old file is replaced, not rewritten: a second name of the old file keeps the old text.
TEST(OutputFile, ReplacesAnExistingFile) {
    TempDir dir;
    const std::string path = dir.file("a.cmm");
    writeWholeFile(path, "old text that is longer");
    fs::create_hard_link(path, dir.file("old.cmm"));
    EXPECT_TRUE(writeFile(path, "new", WriteFailure::EndsRun));
    EXPECT_EQ(readWholeFile(path), "new");
    EXPECT_EQ(readWholeFile(dir.file("old.cmm")), "old text that is longer");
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
