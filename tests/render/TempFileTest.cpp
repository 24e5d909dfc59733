/*
 * Tests TempFile and writeFileSafely against a real TempDir. A temporary file must sit hidden
 * beside its target and leave the target untouched until commit. Dropped uncommitted, it must
 * vanish, and failures must be reported in the error string. New files must get the mode the umask
 * allows. Each test checks results through the folder's listing and the files' contents.
 */
#include "tools/render/TempFile.h"

#include "tests/render/TempDir.h"

#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>

namespace
{

using orlo::render::TempFile;
using orlo::render::writeFileSafely;

TEST (TempFile, TargetAppearsOnlyOnCommit)
{
    orlo::testing::TempDir dir;
    dir.write ("out.wav", "old");

    std::string error;
    auto f = TempFile::create (dir / "out.wav", error);
    ASSERT_NE (f, nullptr) << error;
    // rfind with position 0 succeeds only if the path begins with the prefix, which is a
    // starts-with test.
    EXPECT_EQ (f->path().rfind (dir.path() + "/.out.wav.", 0), 0u) << f->path(); // beside its target, hidden
    EXPECT_TRUE (f->write ("new header", 10));
    EXPECT_TRUE (f->seek (0));
    // After the seek, "NEW" overwrites the first three of the ten bytes, so the file reads "NEW
    // header" and the position is 3.
    EXPECT_TRUE (f->write ("NEW", 3));
    EXPECT_EQ (f->position(), 3);

    EXPECT_EQ (dir.read ("out.wav"), "old");
    // Two entries: the untouched target and the hidden temporary file.
    EXPECT_EQ (dir.names().size(), 2u);

    ASSERT_TRUE (f->commit (error)) << error;
    EXPECT_EQ (dir.read ("out.wav"), "NEW header");
    // Commit replaced the target and left no temporary file behind.
    EXPECT_EQ (dir.names(), std::set<std::string> { "out.wav" });
}

TEST (TempFile, DroppedWithoutCommitLeavesNothing)
{
    orlo::testing::TempDir dir;
    dir.write ("kept.wav", "old");
    {
        std::string error;
        auto fresh = TempFile::create (dir / "fresh.wav", error);
        auto kept = TempFile::create (dir / "kept.wav", error);
        ASSERT_TRUE (fresh && kept);
        fresh->write ("partial", 7);
        kept->write ("partial", 7);
    }
    // Neither temporary file survives: fresh.wav never appears and kept.wav keeps its old bytes.
    EXPECT_EQ (dir.names(), std::set<std::string> { "kept.wav" });
    EXPECT_EQ (dir.read ("kept.wav"), "old");
}

TEST (TempFile, ReportsWhereItCannotWrite)
{
    orlo::testing::TempDir dir;
    std::string error;
    // Creation fails when the target's folder does not exist.
    EXPECT_EQ (TempFile::create (dir / "missing/out.wav", error), nullptr);
    EXPECT_FALSE (error.empty());

    // A folder in the way of the rename: the temporary file still goes.
    std::filesystem::create_directory (dir / "taken.wav");
    error.clear();
    EXPECT_FALSE (writeFileSafely (dir / "taken.wav", "data", error));
    EXPECT_FALSE (error.empty());
    EXPECT_EQ (dir.names(), std::set<std::string> { "taken.wav" });
}

TEST (TempFile, NewFilesGetTheUsualMode)
{
    orlo::testing::TempDir dir;
    // With umask 022, a file created with mode 0666 ends up as 0666 & ~022 = 0644.
    const mode_t previous = ::umask (022);
    // captureUmask follows each umask change, here after setting 022 and again after restoring the
    // previous value.
    TempFile::captureUmask();
    std::string error;
    ASSERT_TRUE (writeFileSafely (dir / "state.korvane", "{}", error)) << error;
    ::umask (previous);
    TempFile::captureUmask();

    struct stat st {};
    ASSERT_EQ (::stat ((dir / "state.korvane").c_str(), &st), 0);
    EXPECT_EQ (st.st_mode & 0777, 0644u);
    EXPECT_EQ (dir.read ("state.korvane"), "{}");
}

} // namespace
