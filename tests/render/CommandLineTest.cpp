/*
 * Tests parseCommandLine in two table-driven passes: argument lists it must accept, each paired
 * with a check on the Options it yields, and lists it must refuse, each paired with text the error
 * must contain. Accepted cases cover both the "--opt value" and "--opt=value" spellings, a "--"
 * after which a dash-led name is taken as an input, a lone "-" as an input, and runs with no input
 * at all. Every refusal must also come back as one line.
 */
#include "tools/render/CommandLine.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

using orlo::render::BitDepth;
using orlo::render::Options;
using orlo::render::parseCommandLine;
using Args = std::vector<std::string>;

TEST (CommandLine, AcceptsWhatTheUsageShows)
{
    // Each case pairs an argument vector with a lambda run on the parsed Options, so a case checks
    // only the fields it concerns.
    struct Case
    {
        Args args;
        std::function<void (const Options&)> check;
    };

    const Case cases[] {
        { { "in.wav", "-o", "out.wav" }, [] (const Options& o)
          {
              EXPECT_EQ (o.inputs, Args { "in.wav" });
              EXPECT_EQ (o.outFile, "out.wav");
              // With no --bits the depth follows the input, and jobs stays 0; 0 here means not
              // given, since an explicit "--jobs 0" is refused below.
              EXPECT_EQ (o.bits, BitDepth::followInput);
              EXPECT_FALSE (o.keepLatency);
              EXPECT_FALSE (o.matchLoudness);
              EXPECT_EQ (o.jobs, 0);
          } },
        { { "a.wav", "--out-dir", "d", "b.flac", "--jobs", "3", "--bits", "16", "--keep-latency", "-q", "--json", "--match-loudness" }, [] (const Options& o)
          {
              // Inputs and options may interleave: "a.wav" and "b.flac" both become inputs, in the
              // order given, around the options between them.
              EXPECT_EQ (o.inputs, (Args { "a.wav", "b.flac" }));
              EXPECT_EQ (o.outDir, "d");
              EXPECT_EQ (o.jobs, 3);
              EXPECT_EQ (o.bits, BitDepth::int16);
              EXPECT_TRUE (o.keepLatency && o.quiet && o.json && o.matchLoudness);
          } },
        { { "--bits=32f", "--preset=Gentle Glue", "-j", "2", "-o", "x.wav" }, [] (const Options& o)
          {
              EXPECT_EQ (o.bits, BitDepth::float32);
              EXPECT_EQ (o.preset, "Gentle Glue");
              EXPECT_EQ (o.jobs, 2);
              EXPECT_TRUE (o.inputs.empty()); // the demo
          } },
        // Each --set splits at its first "=", so a text may hold one; order is kept.
        { { "--set", "outGain_L=-3 dB", "--set=monoBass=120 Hz", "--set", "knee==3", "-o", "x.wav" }, [] (const Options& o)
          {
              using Set = std::pair<std::string, std::string>;
              EXPECT_EQ (o.sets, (std::vector<Set> { { "outGain_L", "-3 dB" }, { "monoBass", "120 Hz" }, { "knee", "=3" } }));
          } },
        { { "-o", "x.wav", "--", "-odd name.wav" }, [] (const Options& o) { EXPECT_EQ (o.inputs, Args { "-odd name.wav" }); } },
        { { "-", "-o", "x.wav" }, [] (const Options& o) { EXPECT_EQ (o.inputs, Args { "-" }); } },
        { { "--preset", "Iron Bus", "--save-state", "s.korvane" }, [] (const Options& o) { EXPECT_TRUE (o.settingsOnly()); } },
        { { "--list-presets" }, [] (const Options& o) { EXPECT_TRUE (o.listPresets); } },
        { { "--sidechain", "key.wav", "--state", "s.korvane", "--plot", "p.png", "in.wav", "-o", "o.wav" }, [] (const Options& o)
          {
              EXPECT_EQ (o.sidechain, "key.wav");
              EXPECT_EQ (o.stateFile, "s.korvane");
              EXPECT_EQ (o.plot, "p.png");
          } },
    };

    for (const auto& c : cases)
    {
        const auto r = parseCommandLine (c.args);
        // ASSERT returns from the whole test, so one refused case stops the cases after it from
        // being checked.
        ASSERT_TRUE (r.ok) << r.error;
        c.check (r.options);
    }
}

TEST (CommandLine, RefusesWithTheArgumentNamed)
{
    struct Case
    {
        Args args;
        const char* mentions;
    };

    // Refusals cover a missing or empty value, a --bits outside the accepted depths, --jobs that
    // is 0, 257 or not a number, a --set with nothing before "=", options given twice (the "-o"
    // and "--out" spellings count as the same one), options that exclude each other, and more than
    // one input with -o or --plot.
    const Case cases[] {
        { { "in.wav", "-o" }, "-o needs a value" },
        { { "in.wav", "-o", "" }, "-o needs a file name" },
        { { "--bits", "20", "-o", "x.wav" }, "--bits 20" },
        { { "--jobs", "0", "-o", "x.wav" }, "--jobs 0" },
        { { "--jobs", "many", "-o", "x.wav" }, "--jobs many" },
        { { "--jobs", "257", "-o", "x.wav" }, "--jobs 257" },
        { { "--set", "knee", "-o", "x.wav" }, "--set knee" },
        { { "--set", "=3", "-o", "x.wav" }, "--set =3" },
        { { "--frobnicate", "-o", "x.wav" }, "unknown option --frobnicate" },
        { { "--quiet=yes", "-o", "x.wav" }, "--quiet takes no value" },
        { { "-o", "a.wav", "--out-dir", "d" }, "not both" },
        { { "a.wav", "b.wav", "-o", "x.wav" }, "-o takes one input" },
        { { "a.wav" }, "give -o OUT or --out-dir DIR" },
        { { "--preset", "Iron Bus", "--state", "s.korvane", "-o", "x.wav" }, "--preset or --state" },
        { { "-o", "x.wav", "--out", "y.wav" }, "-o given twice" },
        { { "--bits", "16", "--bits", "24", "-o", "x.wav" }, "--bits given twice" },
        { { "a.wav", "b.wav", "--out-dir", "d", "--plot", "p.png" }, "--plot draws one file" },
    };

    for (const auto& c : cases)
    {
        const auto r = parseCommandLine (c.args);
        EXPECT_FALSE (r.ok) << c.mentions;
        EXPECT_NE (r.error.find (c.mentions), std::string::npos) << r.error;
        // The error must hold no newline anywhere, whatever the case.
        EXPECT_EQ (r.error.find ('\n'), std::string::npos) << r.error;
    }
}

} // namespace
