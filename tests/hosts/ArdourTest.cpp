// The built bundles in a real DAW: Ardour plays a take through the plug-in and exports
// it, and the export must match korvane-render on the same file and settings; Ardour
// automates Output Gain and saves, reopens and reads back every value.
//
// JUCE's LV2 parameters are patch properties, which Ardour's Lua does not reach: LV2 gets
// its settings and is read back through the state Ardour saves, VST3 through its
// parameters, and only the VST3 is automated.

#include "tests/hosts/ArdourHome.h"
#include "tests/render/FloatWav.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace orlo::testing;

constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;

// A bus at work: two tones per side under a slow swell, with short bursts of noise, loud
// enough for the preset's compressor and saturator to act.
std::vector<std::vector<float>> busSignal (std::size_t frames)
{
    std::vector<std::vector<float>> out (2, std::vector<float> (frames));
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < frames; ++i)
    {
        const double t = static_cast<double> (i) / kRate;
        const double swell = 0.25 + 0.45 * 0.5 * (1.0 - std::cos (2.0 * kPi * t / 0.6));
        seed = seed * 1664525u + 1013904223u;
        const double noise = std::fmod (t, 0.25) < 0.02 ? 0.4 * (seed / 4294967296.0 - 0.5) : 0.0;
        out[0][i] = static_cast<float> (swell * (0.6 * std::sin (2 * kPi * 110 * t) + 0.3 * std::sin (2 * kPi * 1870 * t)) + noise);
        out[1][i] = static_cast<float> (swell * (0.5 * std::sin (2 * kPi * 165 * t + 0.3) + 0.3 * std::sin (2 * kPi * 2430 * t)) - noise);
    }
    return out;
}

// The "params" member of a state document, as text and as (id, stored value) pairs.
std::string paramsText (const std::string& document)
{
    const auto start = document.find ("\"params\":{");
    const auto end = start == std::string::npos ? start : document.find ('}', start);
    return end == std::string::npos ? std::string() : document.substr (start, end + 1 - start);
}

std::vector<std::pair<std::string, double>> paramsOf (const std::string& document)
{
    std::vector<std::pair<std::string, double>> params;
    const auto text = paramsText (document);
    if (text.empty())
        return params;
    std::istringstream members (text.substr (10, text.size() - 11));
    for (std::string member; std::getline (members, member, ',');)
    {
        const auto colon = member.find ("\":");
        if (member.size() < 4 || member.front() != '"' || colon == std::string::npos)
            return {};
        params.emplace_back (member.substr (1, colon - 1), std::stod (member.substr (colon + 2)));
    }
    return params;
}

// The host's 0..1 value of a stored one: the time constants are six-position choices,
// every other parameter is stored as the host sees it.
double hostValue (const std::string& id, double stored)
{
    return id.rfind ("timeConst", 0) == 0 ? stored / 5.0 : stored;
}

double peakOf (const std::vector<float>& x)
{
    double peak = 0.0;
    for (const float v : x)
        peak = std::max (peak, std::abs (static_cast<double> (v)));
    return peak;
}

double rms (const std::vector<float>& x, std::size_t from, std::size_t count)
{
    double sum = 0.0;
    for (std::size_t i = from; i < from + count; ++i)
        sum += static_cast<double> (x[i]) * x[i];
    return std::sqrt (sum / static_cast<double> (count));
}

ToolResult render (const std::vector<std::string>& args)
{
    auto all = args;
    all.insert (all.end(), { "--bits", "32f", "--quiet" });
    return runTool (KORVANE_RENDER_BINARY, all);
}

class ArdourPlays : public ::testing::TestWithParam<BundleFormat>
{
protected:
    void SetUp() override { ASSERT_EQ (home.problem(), ""); }

    // Writes `signal` over the take and to a stereo file, renders that with the
    // renderer's `settings` and exports the session; both come back for comparison.
    void playTake (ArdourSession& session, const std::vector<std::vector<float>>& signal,
                   const std::vector<std::string>& settings, FloatWav& exported, FloatWav& rendered)
    {
        ASSERT_TRUE (ArdourHome::overwriteTake (session, signal)) << session.log;
        ASSERT_TRUE (writeFloatWav (home / "take.wav", { kRate, signal }));
        auto args = std::vector<std::string> { home / "take.wav", "-o", home / "rendered.wav" };
        args.insert (args.end(), settings.begin(), settings.end());
        const auto result = render (args);
        ASSERT_EQ (result.exitCode, 0) << result.err;
        ASSERT_TRUE (home.exportSession (session, home / "exported.wav")) << session.log;

        exported = readFloatWav (home / "exported.wav");
        rendered = readFloatWav (home / "rendered.wav");
        ASSERT_EQ (exported.channels.size(), 2u);
        ASSERT_EQ (rendered.channels.size(), 2u);
        ASSERT_EQ (exported.channels[0].size(), signal[0].size());
        ASSERT_EQ (rendered.channels[0].size(), signal[0].size());
    }

    ArdourHome home;
};

// A factory preset that engages every section and puts the time constants off their
// defaults, so a value lost on the way changes the sound.
constexpr const char* kPreset = "Master Polish";

TEST_P (ArdourPlays, ExportMatchesTheRendererAndAReopenedSessionKeepsEveryValue)
{
    const auto format = GetParam();

    // The preset's values, as the renderer keeps them, from a file of a few samples.
    ASSERT_TRUE (writeFloatWav (home / "seed.wav", { kRate, { std::vector<float> (64), std::vector<float> (64) } }));
    const auto seeded = render ({ home / "seed.wav", "-o", home / "seed-out.wav", "--preset", kPreset, "--save-state", home / "preset.korvane" });
    ASSERT_EQ (seeded.exitCode, 0) << seeded.err;
    std::string preset;
    {
        std::ifstream f (home / "preset.korvane", std::ios::binary);
        preset.assign (std::istreambuf_iterator<char> (f), std::istreambuf_iterator<char>());
    }
    const auto params = paramsOf (preset);
    ASSERT_EQ (params.size(), 33u) << preset;

    std::ostringstream settings;
    settings.precision (17);
    if (format == BundleFormat::VST3)
    {
        for (std::size_t i = 0; i < params.size(); ++i)
            settings << "set " << i << ' ' << hostValue (params[i].first, params[i].second) << '\n';
    }

    ArdourSession session;
    ASSERT_TRUE (home.createSession (format, "preset", settings.str(), 1.0, session)) << session.log;
    EXPECT_EQ (session.latency, 64);
    if (format == BundleFormat::LV2)
    {
        ASSERT_TRUE (ArdourHome::writeLv2State (session, preset)) << session.log;
    }

    FloatWav exported, rendered;
    playTake (session, busSignal (static_cast<std::size_t> (session.takeLength)), { "--state", home / "preset.korvane" }, exported, rendered);
    if (HasFatalFailure())
        return;

    // Ardour compensates the plug-in's latency, so the export lines up with the take
    // sample for sample, as the renderer's output does.
    double peak = 0.0, difference = 0.0;
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        peak = std::max (peak, peakOf (rendered.channels[ch]));
        for (std::size_t i = 0; i < rendered.channels[ch].size(); ++i)
            difference = std::max (difference, std::abs (static_cast<double> (exported.channels[ch][i]) - rendered.channels[ch][i]));
    }
    ASSERT_GT (peak, 0.1);
    EXPECT_LE (difference, peak * 1e-5) << "the difference peaks " << 20 * std::log10 (difference / peak) << " dB against the render's peak";

    std::vector<double> readBack;
    ASSERT_TRUE (home.reloadAndReadValues (session, readBack)) << session.log;
    if (format == BundleFormat::VST3)
    {
        ASSERT_GE (readBack.size(), params.size()) << session.log;
        for (std::size_t i = 0; i < params.size(); ++i)
            EXPECT_EQ (static_cast<float> (readBack[i]), static_cast<float> (hostValue (params[i].first, params[i].second))) << params[i].first;
    }
    else
    {
        // Saved anew by the reopened plug-in: the stored doubles, written the same way.
        std::string saved;
        ASSERT_TRUE (ArdourHome::readLv2State (session, saved)) << session.log;
        EXPECT_EQ (paramsText (saved), paramsText (preset));
    }
}

INSTANTIATE_TEST_SUITE_P (BuiltBundles, ArdourPlays, ::testing::Values (BundleFormat::LV2, BundleFormat::VST3),
                          [] (const ::testing::TestParamInfo<BundleFormat>& p) { return std::string (bundleFormatName (p.param)); });

// Ardour's Lua cannot automate LV2 patch properties.
class ArdourAutomates : public ArdourPlays
{
};

TEST_P (ArdourAutomates, ExportFollowsAnOutputGainRamp)
{
    // Output Gain (Left/Mid), parameter 6, from -3 dB to +3 dB over the take; slow enough
    // that the plug-in's 20 ms glide lags it by far less than the tolerance.
    constexpr double from = 0.425, to = 0.575;
    ArdourSession session;
    ASSERT_TRUE (home.createSession (GetParam(), "ramp", "ramp 6 0.425 0.575\n", 2.0, session)) << session.log;

    const auto frames = static_cast<std::size_t> (session.takeLength);
    std::vector<std::vector<float>> tone (2, std::vector<float> (frames));
    for (std::size_t i = 0; i < frames; ++i)
        tone[0][i] = tone[1][i] = static_cast<float> (0.25 * std::sin (2 * kPi * 1000 * static_cast<double> (i) / kRate));

    FloatWav exported, rendered;
    playTake (session, tone, {}, exported, rendered);
    if (HasFatalFailure())
        return;

    // Output Gain is 40 x - 20 dB of its host value x, which Ardour interpolates linearly.
    // Link Controls is on, so the right channel takes the left's gain.
    const std::size_t window = 480;
    for (std::size_t start = 4800; start + window < frames - 2400; start += window)
    {
        const double centre = static_cast<double> (start + window / 2);
        const double x = from + (to - from) * centre / static_cast<double> (frames);
        const double expected = 40.0 * x - 20.0;
        const double left = 20.0 * std::log10 (rms (exported.channels[0], start, window) / rms (rendered.channels[0], start, window));
        const double right = 20.0 * std::log10 (rms (exported.channels[1], start, window) / rms (rendered.channels[1], start, window));
        ASSERT_NEAR (left, expected, 0.1) << "at " << centre / kRate << " s";
        ASSERT_NEAR (right, expected, 0.1) << "at " << centre / kRate << " s";
    }
}

INSTANTIATE_TEST_SUITE_P (BuiltBundles, ArdourAutomates, ::testing::Values (BundleFormat::VST3),
                          [] (const ::testing::TestParamInfo<BundleFormat>& p) { return std::string (bundleFormatName (p.param)); });

} // namespace
