#include "tools/render/InputFile.h"
#include "tools/render/Settings.h"

#include "tests/render/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

using namespace orlo::render;

// Anything but a regular file is refused at once, naming what it is; a named pipe that
// nobody writes to would otherwise block the open or the read for ever.
TEST (InputFile, OnlyRegularFilesOpen)
{
    orlo::testing::TempDir dir;
    dir.write ("plain.wav", "RIFF");
    ASSERT_EQ (::mkfifo ((dir / "pipe").c_str(), 0600), 0);

    struct Case
    {
        std::string path;
        const char* reason; // nullptr: opens
    };
    const Case cases[] {
        { dir / "plain.wav", nullptr },
        { dir / "pipe", "named pipe" },
        { dir.path(), "folder" },
        { "/dev/null", "device" },
        { dir / "missing.wav", "No such file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        std::string error;
        const auto file = InputFile::open (c.path, error);
        EXPECT_EQ (file != nullptr, c.reason == nullptr) << error;
        if (c.reason != nullptr)
        {
            EXPECT_NE (error.find (c.reason), std::string::npos) << error;
        }
    }

    // The state file takes the same way in.
    std::string bytes, error;
    EXPECT_FALSE (readStateFile (dir / "pipe", bytes, error));
    EXPECT_NE (error.find ("named pipe"), std::string::npos) << error;
}

TEST (InputFile, ReadsWholeFilesUpToALimitAndOneByteBeyond)
{
    orlo::testing::TempDir dir;
    dir.write ("ten", "0123456789");

    std::string error;
    const auto file = InputFile::open (dir / "ten", error);
    ASSERT_NE (file, nullptr) << error;

    for (const auto& [limit, expected] : { std::pair<std::size_t, std::string> { 100, "0123456789" }, { 10, "0123456789" }, { 4, "01234" } })
    {
        std::string bytes;
        EXPECT_TRUE (file->readAll (limit, bytes, error)) << error;
        EXPECT_EQ (bytes, expected) << "limit " << limit;
    }
}

} // namespace
