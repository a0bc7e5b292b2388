/*
 * Checks moving files, writing a file only where none exists, and setting damaged files aside
 * under a free name, on real files in a temporary directory. The failing cases look at the error
 * and also at the disk: sources and existing targets must keep their contents. Counting the
 * directory's entries shows that no stray file was left or lost. Error codes differ by operation,
 * some being Cocoa codes and others errno values.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/base/Files.h"
#include "support/TemporaryDirectory.h"

namespace {

// A file that cannot be opened reads as an empty string, so the tests compare against text that is
// not empty.
std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Counts one level only; a subdirectory is one entry.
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

// A move does not replace its target, unlike a plain POSIX rename. The description has to name the
// source and the failure reason the target, so a message built from both tells the user which
// files are meant.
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

// The second write must fail with EEXIST and leave "first" in place.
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

// The suffix "-2" is taken from the start. The first file gets the plain ".damaged" name, the
// second finds that and "-2" taken and goes to "-3", and the third goes to "-4".
TEST(Files, ADamagedFileIsKeptUnderTheFirstFreeNameBesideIt) {
    testsupport::TemporaryDirectory dir;
    const std::string path = dir.file("list.bin");
    dir.write("list.bin.damaged-2", "older");
    const struct {
        const char* contents;
        const char* keptAs;
    } steps[] = {{"first", "list.bin.damaged"}, {"second", "list.bin.damaged-3"}, {"third", "list.bin.damaged-4"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.keptAs);
        // The previous round moved the file away, so it is written anew each time.
        dir.write("list.bin", step.contents);
        std::string kept;
        base::Error error;
        ASSERT_TRUE(base::keepDamagedFile(path, &kept, &error)) << error.localizedDescription;
        EXPECT_EQ(kept, dir.file(step.keptAs));
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_EQ(contentsOf(kept), step.contents);
    }
    EXPECT_EQ(contentsOf(dir.file("list.bin.damaged")), "first");
    EXPECT_EQ(contentsOf(dir.file("list.bin.damaged-2")), "older") << "an earlier damaged file is never replaced";
    // These are the plain name, "-2", "-3" and "-4"; list.bin itself has been moved.
    EXPECT_EQ(entriesIn(dir.path()), 4u);
}

// On failure the output string keeps its old value, so a caller must look at the result before
// using it.
TEST(Files, KeepingADamagedFileThatIsNotThereFails) {
    testsupport::TemporaryDirectory dir;
    std::string kept = "untouched";
    base::Error error;
    EXPECT_FALSE(base::keepDamagedFile(dir.file("missing.bin"), &kept, &error));
    EXPECT_EQ(error.domain, base::NSPOSIXErrorDomain);
    EXPECT_EQ(error.code, ENOENT);
    EXPECT_EQ(kept, "untouched");
    EXPECT_EQ(entriesIn(dir.path()), 0u);
}

TEST(Files, ADamagedFileStaysWhenEveryKeptNameIsTaken) {
    testsupport::TemporaryDirectory dir;
    dir.write("list.bin.damaged", "kept");
    for (int n = 2; n <= 1000; ++n) dir.write("list.bin.damaged-" + std::to_string(n), "kept");
    dir.write("list.bin", "damaged");
    std::string kept;
    base::Error error;
    EXPECT_FALSE(base::keepDamagedFile(dir.file("list.bin"), &kept, &error));
    EXPECT_EQ(error.code, EEXIST);
    EXPECT_EQ(contentsOf(dir.file("list.bin")), "damaged");
    EXPECT_EQ(contentsOf(dir.file("list.bin.damaged-1000")), "kept");
    EXPECT_EQ(entriesIn(dir.path()), 1001u);
}

TEST(Files, ADamagedFileStaysWhereItsDirectoryCannotBeWritten) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    testsupport::TemporaryDirectory dir;
    dir.write("store/list.bin", "damaged");
    const std::string store = dir.file("store");
    // Renaming an entry needs write permission on its directory, not on the file. Read and search
    // rights stay, so the file can still be seen but not moved.
    std::filesystem::permissions(store, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    std::string kept;
    base::Error error;
    // The result is stored and the permissions are restored before the checks, so that the
    // directory is writable again for its removal whether or not they pass.
    const bool moved = base::keepDamagedFile(store + "/list.bin", &kept, &error);
    std::filesystem::permissions(store, std::filesystem::perms::owner_all);
    EXPECT_FALSE(moved);
    EXPECT_EQ(error.code, EACCES);
    EXPECT_NE(error.localizedDescription.find("list.bin"), std::string::npos) << error.localizedDescription;
    EXPECT_EQ(contentsOf(store + "/list.bin"), "damaged");
    EXPECT_EQ(entriesIn(store), 1u);
}

}  // namespace
