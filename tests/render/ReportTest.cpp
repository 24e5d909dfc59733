/*
 * Tests the render report output: toDbfs, the plain-text report and the JSON report, each built
 * from a list of FileReport values and a preset name. stereoReport and loudness build reports with
 * known figures. Each test changes a few fields and then looks for exact substrings in the output,
 * so a change to number precision or wording breaks these tests. JSON output is also parsed back
 * with the model's JSON reader to prove it is one valid document. Missing figures carry an Absence
 * reason, and the tests check that this shows as words in text and null in JSON, never as nan or
 * inf.
 */
#include "tools/render/Report.h"

#include "model/JsonReader.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using namespace orlo::render;

// The input name holds quotes so the JSON test can check escaping. 96000 frames at 48000 Hz is the
// "2.00 s" duration. The text shows the average reduction 2.25 as "2.2 dB" at one decimal. Only
// lamp slot 0 is set, so the text reads "transformer 1.50 s, tube 0.00 s".
FileReport stereoReport()
{
    FileReport r;
    r.input = "in \"take 1\".wav";
    r.output = "out/in.wav";
    r.ok = true;
    r.format = "WAV, 24-bit";
    r.sampleRate = 48000.0;
    r.channels = 2;
    r.frames = 96000;
    r.peakIn = 1.0;
    r.rmsIn = 0.5;
    r.peakOut = 0.25;
    r.rmsOut = 0.0; // silence
    r.reductionLargest[0] = 6.5;
    r.reductionAverage[0] = 2.25;
    r.reductionLargest[1] = 4.0;
    r.reductionAverage[1] = 1.0;
    r.lampSeconds[0] = 1.5;
    return r;
}

TEST (RenderReport, DbfsOfLinearLevels)
{
    // Full scale is exactly 0 dBFS, and 0.5 gives 20·log10(0.5) ≈ -6.0206.
    EXPECT_EQ (toDbfs (1.0), 0.0);
    EXPECT_NEAR (toDbfs (0.5), -6.0206, 1e-4);
    // Zero has no finite level, so it maps to negative infinity. The report must turn this into a
    // word such as "silent".
    EXPECT_TRUE (std::isinf (toDbfs (0.0)) && toDbfs (0.0) < 0.0);
}

TEST (RenderReport, TextShowsLevelsReductionAndLamps)
{
    auto mono = stereoReport();
    mono.input = "mono.wav";
    mono.channels = 1;
    mono.clipped = 12;
    FileReport failed;
    failed.input = "broken.wav";
    failed.error = "not a WAV, AIFF or FLAC file that can be read";

    // mono's peakOut of 0.25 is the expected "-12.0 dBFS". The one failed entry of three gives "1
    // of 3 failed".
    const auto text = textReport ({ stereoReport(), mono, failed }, "Gentle Glue");
    for (const char* expected : { "0.0 dBFS", "-6.0 dBFS", "-12.0 dBFS", "silent", "6.5 dB", "2.2 dB", "4.0 dB",
                                  "transformer 1.50 s, tube 0.00 s", "2.00 s", "\"Gentle Glue\"", "clipped: 12",
                                  "1 of 3 failed", "broken.wav: not a WAV" })
        EXPECT_NE (text.find (expected), std::string::npos) << expected << "\n" << text;

    // The mono file has one channel of reduction; the stereo file two.
    const auto monoPart = text.substr (text.find ("mono.wav ->"));
    // The search starts at the mono file's own heading, so a "Right/Side" found there would have
    // to come from mono or from the failed entry after it.
    EXPECT_EQ (monoPart.find ("Right/Side"), std::string::npos);
    EXPECT_NE (text.find ("Right/Side"), std::string::npos);
}

TEST (RenderReport, JsonIsOneValidDocument)
{
    FileReport failed;
    failed.input = "a\tb\x01.wav";
    failed.output = "d/a.wav";
    failed.error = "No such file or directory";

    // An empty preset name is written as JSON null, not as an empty string.
    const auto json = jsonReport ({ stereoReport(), failed }, "");
    orlo::json::Value doc;
    ASSERT_TRUE (orlo::json::parseDocument (json.data(), json.size(), doc)) << json;
    ASSERT_NE (orlo::json::find (doc, "failed"), nullptr);
    EXPECT_EQ (orlo::json::find (doc, "failed")->number, 1.0);
    EXPECT_EQ (orlo::json::find (doc, "preset")->type, orlo::json::Type::Null);

    for (const char* expected : { "\"input\": \"in \\\"take 1\\\".wav\"", "\"a\\tb\\u0001.wav\"", "\"rmsOutDbfs\": null",
                                  "\"peakInDbfs\": 0.000", "\"largestDb\": 6.500", "\"averageDb\": 1.000",
                                  "\"channel\": \"Right/Side\"", "\"status\": \"failed\"", "\"seconds\": 2.000000",
                                  "\"transformer\": 1.5000" })
        EXPECT_NE (json.find (expected), std::string::npos) << expected << "\n" << json;

    // An empty list must still give one parseable document that carries the preset.
    const auto empty = jsonReport ({}, "Iron Bus");
    ASSERT_TRUE (orlo::json::parseDocument (empty.data(), empty.size(), doc)) << empty;
    EXPECT_EQ (orlo::json::find (doc, "preset")->text, "Iron Bus");
}

//==============================================================================
LoudnessFigures loudness (double integrated, double truePeak)
{
    // The momentary and short-term maxima sit 3 and 1 LU above integrated, so integrated -14 gives
    // the expected -11.0 and -13.0 LUFS.
    LoudnessFigures l;
    l.integrated = { integrated, Absence::none };
    l.range = { 4.5, Absence::none };
    l.maxMomentary = { integrated + 3.0, Absence::none };
    l.maxShortTerm = { integrated + 1.0, Absence::none };
    l.truePeak = { truePeak, Absence::none };
    return l;
}

bool printsNoNonFinite (const std::string& s)
{
    // Plain lowercase search, as standard number formatting spells non-finite doubles "nan" and
    // "inf".
    return s.find ("nan") == std::string::npos && s.find ("inf") == std::string::npos;
}

// A short file and a silent one: words and notes where figures cannot be, never a
// number that is not one.
TEST (RenderReport, MissingLoudnessFiguresSayWhy)
{
    auto shortFile = stereoReport();
    // Only the true peak keeps a value, so the text must show "-3.0 dBTP" next to "too short"
    // notes for the other figures.
    shortFile.loudnessIn.truePeak = { -3.0, Absence::none };
    shortFile.loudnessOut.truePeak = { -6.0, Absence::none };
    for (auto* f : { &shortFile.loudnessIn, &shortFile.loudnessOut })
        f->integrated.why = f->range.why = f->maxMomentary.why = f->maxShortTerm.why = Absence::tooShort;

    auto silentFile = stereoReport();
    silentFile.peakIn = silentFile.rmsIn = silentFile.peakOut = 0.0;
    for (auto* f : { &silentFile.loudnessIn, &silentFile.loudnessOut })
        f->integrated.why = f->range.why = f->maxMomentary.why = f->maxShortTerm.why = f->truePeak.why = Absence::silent;
    // With every input and output figure absent as silent, no match gain exists, and JSON writes
    // matchGainDb as null.
    silentFile.match = matchLoudness (silentFile.loudnessIn, silentFile.loudnessOut);

    const auto text = textReport ({ shortFile, silentFile }, "");
    const auto json = jsonReport ({ shortFile, silentFile }, "");
    EXPECT_TRUE (printsNoNonFinite (text)) << text;
    EXPECT_TRUE (printsNoNonFinite (json)) << json;
    for (const char* expected : { "too short", "integrated loudness and max momentary need 400 ms", "-3.0 dBTP",
                                  "every sample is zero", "loudness not matched, the output is as rendered: the input is silent" })
        EXPECT_NE (text.find (expected), std::string::npos) << expected << "\n" << text;

    orlo::json::Value doc;
    ASSERT_TRUE (orlo::json::parseDocument (json.data(), json.size(), doc)) << json;
    for (const char* expected : { "\"integratedInLufs\": null", "\"truePeakOutDbtp\": -6.000", "\"matchGainDb\": null" })
        EXPECT_NE (json.find (expected), std::string::npos) << expected << "\n" << json;
}

// Every output figure after a matching gain is labelled with it; a true peak above full
// scale is a warning that says what the file did with the samples beyond it.
TEST (RenderReport, MatchedOutputIsLabelledAndWarnsAboveFullScale)
{
    struct Case
    {
        bool floatOutput;
        const char* fate;
    };
    // Only floatOutput differs between the cases, and it picks which fate the beyond-full-scale
    // warning states.
    for (const auto& c : { Case { false, "37 samples are beyond full scale, clipped in the file" },
                           Case { true, "37 samples are beyond full scale, kept in the float file" } })
    {
        auto f = stereoReport();
        f.loudnessIn = loudness (-14.0, -1.0);
        f.loudnessOut = loudness (-14.0, 1.25);
        f.match = { true, true, 4.32, {} };
        f.beyondFullScale = 37;
        f.floatOutput = c.floatOutput;

        const auto text = textReport ({ f }, "");
        // A gain of 4.32 is shown as "+4.3 dB" in table labels and as "+4.32 dB" in the sentence.
        // The label must appear twice, once for each table.
        const auto label = text.find ("  out +4.3 dB ");
        ASSERT_NE (label, std::string::npos) << text;
        EXPECT_NE (text.find ("  out +4.3 dB ", label + 1), std::string::npos) << "both tables label the output\n" << text;
        for (const char* expected : { "-14.0 LUFS", "4.5 LU", "-11.0 LUFS", "-13.0 LUFS", "+1.25 dBTP",
                                      "loudness matched: the output is scaled by +4.32 dB", c.fate })
            EXPECT_NE (text.find (expected), std::string::npos) << expected << "\n" << text;

        const auto json = jsonReport ({ f }, "");
        for (const char* expected : { "\"matchGainDb\": 4.320", "\"truePeakOutDbtp\": 1.250", "\"samplesBeyondFullScale\": 37",
                                      "\"maxShortTermInLufs\": -13.000", "\"loudnessRangeOutLu\": 4.500" })
            EXPECT_NE (json.find (expected), std::string::npos) << expected << "\n" << json;
    }
}

} // namespace
