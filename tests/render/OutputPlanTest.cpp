/*
 * Checks how planRenders turns the inputs, an -o name, an output folder and a list of protected
 * paths into one PlannedRender per render, each with an output path, a format and an error text,
 * and how checkExtraOutputs tests the --save-state and --plot paths against such a plan. The tests
 * build real files, hard links, symlinks and folders in a TempDir, because sameness is judged for
 * existing files by what they are on disk, not by how they are spelled. Errors are checked only
 * for a phrase they must contain, never as whole texts.
 */
#include "tools/render/OutputPlan.h"

#include "tests/render/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace
{

using namespace orlo::render;
namespace fs = std::filesystem;

TEST (OutputPlan, OneOutputPerInput)
{
    // With a single input and -o, the output keeps that name as given, and its extension picks the
    // container even in capitals: "mix.AIFF" gives aiff.
    const auto single = planRenders ({ "music/take.flac" }, "mix.AIFF", "", {});
    ASSERT_EQ (single.size(), 1u);
    EXPECT_EQ (single[0].output, "mix.AIFF");
    EXPECT_EQ (single[0].format, FileFormat::aiff);
    EXPECT_TRUE (single[0].error.empty());

    // With an output folder, each output takes its input's file name under that folder, so
    // "a/one.wav" goes to "out/one.wav" and the input's own folder is dropped.
    const auto batch = planRenders ({ "a/one.wav", "b/two.flac" }, "", "out", {});
    ASSERT_EQ (batch.size(), 2u);
    EXPECT_EQ (batch[0].output, "out/one.wav");
    EXPECT_EQ (batch[1].output, "out/two.flac");
    EXPECT_EQ (batch[1].format, FileFormat::unknown); // found on opening the input

    // No inputs at all plans one demo render with an empty input path, written as a WAV under the
    // output folder.
    const auto demo = planRenders ({}, "", "out", {});
    ASSERT_EQ (demo.size(), 1u);
    EXPECT_TRUE (demo[0].input.empty());
    EXPECT_EQ (demo[0].name(), "demo");
    EXPECT_EQ (demo[0].output, "out/korvane-demo.wav");
    EXPECT_EQ (demo[0].format, FileFormat::wav);

    // An extension that names no known container is refused, and the message names the output so
    // the user can see which one.
    const auto noFormat = planRenders ({ "in.wav" }, "out.mp3", "", {});
    EXPECT_NE (noFormat[0].error.find ("out.mp3"), std::string::npos) << noFormat[0].error;
}

TEST (OutputPlan, NeverAnInputHoweverItIsNamed)
{
    orlo::testing::TempDir dir;
    dir.write ("in.wav", "x");
    dir.write ("key.wav", "k");
    fs::create_symlink (dir / "in.wav", dir / "link.wav");
    fs::create_hard_link (dir / "in.wav", dir / "hard.wav");
    fs::create_directory (dir / "sub");

    const std::vector<std::string> inputs { dir / "in.wav" };
    const std::vector<std::string> protectedPaths { dir / "in.wav", dir / "key.wav" };

    // Six spellings of a path that must not be written: the input itself, with "./", through
    // "sub/..", through a symlink, through a hard link, and key.wav, which is protected without
    // being an input. Every one must be refused as an input.
    for (const auto& out : { dir / "in.wav", dir.path() + "/./in.wav", dir.path() + "/sub/../in.wav", dir / "link.wav",
                             dir / "hard.wav", dir / "key.wav" })
    {
        const auto plan = planRenders (inputs, out, "", protectedPaths);
        EXPECT_NE (plan[0].error.find ("it is an input"), std::string::npos) << out << ": " << plan[0].error;
    }

    // Relative and absolute spellings of the same place.
    const auto cwd = fs::current_path();
    // The current folder is changed only around the call and restored before the check, so a
    // failing expectation cannot leave later tests running inside the temporary folder.
    fs::current_path (dir.path());
    // The input is spelled relative to the current folder and the output folder absolutely, so the
    // planned output is the input under another spelling.
    const auto relative = planRenders ({ "in.wav" }, "", dir.path(), { "in.wav" });
    fs::current_path (cwd);
    EXPECT_NE (relative[0].error.find ("it is an input"), std::string::npos) << relative[0].error;

    // The same file name in another folder is a different file, and is planned without error.
    const auto elsewhere = planRenders (inputs, dir / "sub/in.wav", "", protectedPaths);
    EXPECT_TRUE (elsewhere[0].error.empty()) << elsewhere[0].error;
}

TEST (OutputPlan, TwoInputsOfOneNameWouldShareAnOutput)
{
    // a/x.wav and b/x.wav both map to out/x.wav; only the later one is refused, naming the
    // earlier, while the first and c/y.wav are planned as usual.
    const auto plan = planRenders ({ "a/x.wav", "b/x.wav", "c/y.wav" }, "", "out", {});
    ASSERT_EQ (plan.size(), 3u);
    EXPECT_TRUE (plan[0].error.empty());
    EXPECT_NE (plan[1].error.find ("already the output of a/x.wav"), std::string::npos) << plan[1].error;
    EXPECT_TRUE (plan[2].error.empty());
}

// --save-state and --plot against the inputs, the renders' outputs and each other, however
// the same file is spelled: existing files by identity, new ones by where they would go.
TEST (OutputPlan, ExtraOutputsNeverMeetAnotherFile)
{
    orlo::testing::TempDir dir;
    dir.write ("in.wav", "x");
    dir.write ("old-out.wav", "o");
    fs::create_hard_link (dir / "in.wav", dir / "hard.wav");
    fs::create_symlink (dir / "old-out.wav", dir / "to-out.wav");
    fs::create_directory (dir / "sub");

    const std::vector<std::string> protectedPaths { dir / "in.wav" };
    // fresh plans an output that does not exist yet, so a clash with it can only be found by where
    // it would go; existing plans over a file already on disk, which the symlink to-out.wav also
    // reaches.
    const auto fresh = planRenders ({ dir / "in.wav" }, dir / "new.wav", "", protectedPaths);
    const auto existing = planRenders ({ dir / "in.wav" }, dir / "old-out.wav", "", protectedPaths);

    struct Case
    {
        const char* what;
        const std::vector<PlannedRender>& plan;
        std::vector<ExtraOutput> extras;
        const char* refusal; // nullptr: allowed
    };
    const Case cases[] {
        { "state over a new output", fresh, { { "--save-state", dir / "new.wav" } }, "--save-state" },
        { "state over a new output, spelled apart", fresh, { { "--save-state", dir.path() + "/sub/../new.wav" } }, "the output of" },
        { "plot through a link to the output", existing, { { "--plot", dir / "to-out.wav" } }, "the output of" },
        { "state over a hard link to the input", fresh, { { "--save-state", dir / "hard.wav" } }, "an input" },
        { "plot over the state", fresh, { { "--save-state", dir / "s.korvane" }, { "--plot", dir.path() + "/./s.korvane" } }, "the file of --save-state" },
        { "all apart", fresh, { { "--save-state", dir / "s.korvane" }, { "--plot", dir / "p.png" } }, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // An empty string means no clash; otherwise the message must carry the case's refusal
        // phrase, which names what the extra output would overwrite.
        const auto clash = checkExtraOutputs (c.extras, c.plan, protectedPaths);
        if (c.refusal == nullptr)
        {
            EXPECT_EQ (clash, "");
        }
        else
        {
            EXPECT_NE (clash.find (c.refusal), std::string::npos) << clash;
        }
    }
}

} // namespace
