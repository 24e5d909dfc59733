// The helper that runs tools for the end-to-end tests: a tool that does not end in the time it
// is given is stopped with everything it started, and says so.

#include "tests/render/RunTool.h"

#include <gtest/gtest.h>

#include <chrono>

namespace
{

using namespace orlo::testing;
using Clock = std::chrono::steady_clock;

TEST (RunTool, AToolPastItsTimeIsStoppedWithWhatItStarted)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> args;
    };
    // The second leaves a child behind holding the output pipe open.
    const Case cases[] { { "alone", { "-c", "echo started; exec sleep 30" } }, { "with a child", { "-c", "echo started; sleep 30 & sleep 30" } } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto start = Clock::now();
        const ToolResult r = runTool ("/bin/sh", c.args, {}, std::chrono::seconds (1));
        EXPECT_LT (Clock::now() - start, std::chrono::seconds (10));
        EXPECT_TRUE (r.timedOut);
        EXPECT_EQ (r.exitCode, 128 + SIGKILL);
        EXPECT_EQ (r.out, "started\n");
    }
}

TEST (RunTool, AToolWithinItsTimeRunsAsWithoutOne)
{
    const ToolResult r = runTool ("/bin/sh", { "-c", "echo out; echo err >&2; exit 3" }, {}, std::chrono::seconds (30));
    EXPECT_FALSE (r.timedOut);
    EXPECT_EQ (r.exitCode, 3);
    EXPECT_EQ (r.out, "out\n");
    EXPECT_EQ (r.err, "err\n");
}

} // namespace
