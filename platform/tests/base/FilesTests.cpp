#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/Files.h"
#include "support/TemporaryDirectory.h"

namespace {

std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::size_t entriesIn(const std::string& directory) {
    std::size_t n = 0;
    for (auto& entry : std::filesystem::directory_iterator(directory)) {
        (void)entry;
        ++n;
    }
    return n;
}

TEST(Files, MovingAFileMovesItWhole) {
    testsupport::TemporaryDirectory dir;
    dir.write("list.bin", "the list");
    base::Error error;
    ASSERT_TRUE(base::moveItem(dir.file("list.bin"), dir.file("kept.bin"), &error)) << error.localizedDescription;
    EXPECT_FALSE(std::filesystem::exists(dir.file("list.bin")));
    EXPECT_EQ(contentsOf(dir.file("kept.bin")), "the list");
}

TEST(Files, MovingOntoAnExistingFileFailsAndKeepsBoth) {
    testsupport::TemporaryDirectory dir;
    dir.write("list.bin", "new");
    dir.write("kept.bin", "old");
    base::Error error;
    EXPECT_FALSE(base::moveItem(dir.file("list.bin"), dir.file("kept.bin"), &error));
    EXPECT_EQ(contentsOf(dir.file("list.bin")), "new");
    EXPECT_EQ(contentsOf(dir.file("kept.bin")), "old");

    EXPECT_EQ(error.domain, base::NSCocoaErrorDomain);
    EXPECT_EQ(error.code, base::NSFileWriteFileExistsError);
    EXPECT_NE(error.localizedDescription.find("list.bin"), std::string::npos) << error.localizedDescription;
    EXPECT_NE(error.localizedFailureReason().find("kept.bin"), std::string::npos) << error.localizedFailureReason();
    EXPECT_FALSE(error.localizedRecoverySuggestion().empty());
}

TEST(Files, MovingAMissingFileSaysSo) {
    testsupport::TemporaryDirectory dir;
    base::Error error;
    EXPECT_FALSE(base::moveItem(dir.file("missing.bin"), dir.file("kept.bin"), &error));
    EXPECT_EQ(error.code, base::NSFileNoSuchFileError);
    EXPECT_FALSE(error.localizedFailureReason().empty());
    EXPECT_FALSE(error.localizedRecoverySuggestion().empty());
}

TEST(Files, ANewFileIsWrittenOnlyWhereNoneIs) {
    testsupport::TemporaryDirectory dir;
    const std::string path = dir.file("current.bin");
    base::Error error;
    ASSERT_TRUE(base::writeNewFileAtomically(path, base::Data(std::string_view("first")), &error))
        << error.localizedDescription;
    EXPECT_FALSE(base::writeNewFileAtomically(path, base::Data(std::string_view("second")), &error));
    EXPECT_EQ(error.code, EEXIST);
    EXPECT_EQ(contentsOf(path), "first");
    EXPECT_EQ(entriesIn(dir.path()), 1u) << "no temporary file is left behind";
}

}  // namespace
