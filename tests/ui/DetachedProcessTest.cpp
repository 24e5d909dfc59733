// "Show preset folder" hands the folder to a program as one argument, never to a shell.

#include "tests/render/TempDir.h"
#include "ui/DetachedProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

namespace
{

using orlo::testing::TempDir;

TEST (DetachedProcess, PassesTheArgumentAsItIsWithoutAShell)
{
    TempDir dir;
    const std::string script = dir / "record";
    // The script records its argument count and first argument, each followed by '|', in a
    // temporary file, then renames it to args, so the polling loop never reads a half-written
    // file.
    dir.write ("record", "#!/bin/sh\nprintf '%s|' \"$#\" \"$1\" > \"$(dirname \"$0\")/args.tmp\"\n"
                         "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args\"\n");
    ASSERT_EQ (::chmod (script.c_str(), 0755), 0);

    // If a shell saw this string, the ';' and the $(...) would each create a file.
    const std::string folder = "My Presets; touch " + (dir / "pwned") + " $(touch " + (dir / "pwned2") + ")";
    ASSERT_TRUE (orlo::ui::launchDetached ({ script, folder }));

    // The child may run after launchDetached returns, so wait up to ten seconds for its record.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (! std::filesystem::exists (dir / "args") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    // "1|" means exactly one argument arrived, byte for byte the folder string.
    EXPECT_EQ (dir.read ("args"), "1|" + folder + "|");
    EXPECT_FALSE (std::filesystem::exists (dir / "pwned"));
    EXPECT_FALSE (std::filesystem::exists (dir / "pwned2"));
}

TEST (DetachedProcess, AMissingProgramIsReported)
{
    TempDir dir;
    // An absolute path that does not exist, a name not found on PATH and an empty argument list
    // each report failure.
    EXPECT_FALSE (orlo::ui::launchDetached ({ dir / "no such program", "x" }));
    EXPECT_FALSE (orlo::ui::launchDetached ({ "korvane-no-such-program-on-path", "x" }));
    EXPECT_FALSE (orlo::ui::launchDetached ({}));
}

} // namespace
