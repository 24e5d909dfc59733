#pragma once

// Debian's Ardour driven headless: its Lua session tool builds and reads sessions, its
// export tool renders them. Everything happens under a temporary home that holds links
// to this build's bundles, so the user's own plug-ins and settings are never touched.

#include "tests/render/RunTool.h"
#include "tests/render/TempDir.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orlo::testing
{

enum class BundleFormat { LV2, VST3 };

const char* bundleFormatName (BundleFormat format) noexcept;

struct ArdourSession
{
    std::string dir, name;
    std::int64_t takeLength = 0; // frames of the recorded take, which starts at 0
    int latency = -1;            // what Ardour reads from the plug-in
    std::string log;             // what the tools said, for failure messages
};

class ArdourHome
{
public:
    ArdourHome();

    // Empty once the home is ready; otherwise what failed.
    const std::string& problem() const noexcept { return trouble; }

    // A path in the work folder beside the home.
    std::string operator/ (const std::string& name) const { return dir / name; }

    // Builds and saves a session (see create_session.lua for the settings lines).
    bool createSession (BundleFormat format, const std::string& name, const std::string& settingsLines,
                        double recordSeconds, ArdourSession& session) const;

    // Writes `channels` over the take's left and right files, which keep their format.
    static bool overwriteTake (ArdourSession& session, const std::vector<std::vector<float>>& channels);

    // Renders the session range to a stereo 32-bit float WAV file.
    bool exportSession (ArdourSession& session, const std::string& wavPath) const;

    // Reopens the session, returns the values Ardour's Lua reads from the plug-in, and
    // saves the session again.
    bool reloadAndReadValues (ArdourSession& session, std::vector<double>& values) const;

    // The JUCE state document in the session's saved LV2 state, read or replaced.
    static bool readLv2State (const ArdourSession& session, std::string& document);
    static bool writeLv2State (const ArdourSession& session, const std::string& document);

private:
    // Runs one of Ardour's tools under the home; madeFolder is what the tool creates, if anything.
    ToolResult run (const std::string& program, const std::vector<std::string>& args, const std::string& madeFolder = {}) const;

    TempDir dir;
    std::string home;
    std::string trouble;
};

} // namespace orlo::testing
