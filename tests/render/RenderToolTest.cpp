/*
 * Runs the korvane-render binary as a child process over audio files written into temporary
 * folders, and checks what it writes, its exit code, its stderr line and its text or JSON report.
 * The helpers above the tests are shared by them all: tool runs the binary, jsonNumbers pulls
 * every number given for a key out of a report, worstDifference compares two renders sample by
 * sample, and integratedLufs measures a written file with the tool's own loudness meter but
 * outside the tool. The tests cover bit-exact pass-through, output formats, one-line refusals,
 * shortened and open-length files, reports, batches, loudness matching, sidechain keys, saved
 * states, listings, progress and interruption.
 */
#include "tests/render/AudioFixture.h"
#include "tests/render/RunTool.h"
#include "tests/render/TempDir.h"

#include "model/JsonReader.h"
#include "model/StateDocument.h"
#include "tools/render/Loudness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <map>
#include <cmath>
#include <regex>
#include <set>
#include <thread>

#include <sys/stat.h>

namespace
{

using namespace orlo::testing;
using Args = std::vector<std::string>;

// Every test reaches the binary through this; an empty cwd runs it in the test's own current
// folder.
ToolResult tool (const Args& args, const std::string& cwd = {})
{
    return runTool (KORVANE_RENDER_BINARY, args, cwd);
}

// Every number given for `key` in a JSON report, in document order.
std::vector<double> jsonNumbers (const std::string& json, const std::string& key)
{
    std::vector<double> found;
    // The pattern takes the key as given, so it must hold no regex metacharacters, and it matches
    // only a colon followed by one space and a number written with digits, a point and an optional
    // minus.
    const std::regex re ("\"" + key + "\": (-?[0-9.]+)");
    for (auto it = std::sregex_iterator (json.begin(), json.end(), re); it != std::sregex_iterator(); ++it)
        found.push_back (std::stod ((*it)[1].str()));
    return found;
}

bool validJson (const std::string& text)
{
    orlo::json::Value v;
    return orlo::json::parseDocument (text.data(), text.size(), v);
}

// Compares every channel of out with in delayed by shift frames, reading zeros before the shift.
// out must hold no more than in.frames() + shift frames, or the index into in would run past its
// end.
double worstDifference (const Audio& out, const Audio& in, std::size_t shift)
{
    double worst = 0.0;
    for (std::size_t c = 0; c < in.samples.size(); ++c)
        for (std::size_t i = 0; i < out.frames(); ++i)
        {
            const double expected = i >= shift ? in.samples[c][i - shift] : 0.0;
            worst = std::max (worst, std::abs (out.samples[c][i] - expected));
        }
    return worst;
}

// Turns the compressor, saturator and spatializer off, leaving only the engine's filtering and
// gains.
const Args kSectionsOff { "--set", "compressorOn=Off", "--set", "saturatorOn=Off", "--set", "spatializerOn=Off" };

// The left list is taken by value, so argument lists can be joined in one expression without
// changing any of them.
Args operator+ (Args a, const Args& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// The integrated loudness of a file as written, measured apart from the render.
double integratedLufs (const Audio& a)
{
    // A mono file feeds its one channel twice, since samples.back() is then samples[0].
    orlo::render::LoudnessMeter meter;
    meter.prepare (a.rate, static_cast<int> (a.samples.size()));
    for (std::size_t i = 0; i < a.frames(); ++i)
        meter.add (a.samples[0][i], a.samples.back()[i]);
    meter.finish();
    return meter.figures().integrated.value;
}

// Band-limited tones on both channels with a full-scale square wave in the middle second.
Planar squareBurst (double rate, double seconds)
{
    // Tones at 0.2 on both channels, then the frames from 1 s to 2 s replaced by a square whose
    // sign flips every 48 frames: a period of 96 frames, 500 Hz at 48 kHz.
    auto p = bandLimitedTones (2, rate, seconds, 0.2);
    for (std::size_t i = static_cast<std::size_t> (rate); i < static_cast<std::size_t> (2 * rate); ++i)
        for (auto& channel : p)
            channel[i] = (i / 48) % 2 == 0 ? 1.0 : -1.0;
    return p;
}

//==============================================================================
// With every section off the engine is a linear-phase filter flat within 0.001 dB in
// the band these tones use: 5.2e-5 at their peak of 0.45. Then the output's own
// rounding: half a step of its depth.
TEST (RenderTool, AllSectionsOffGivesTheInputBackInLine)
{
    struct Case
    {
        const char* name;
        int channels;
        double rate;
        int bits;
    };
    const Case cases[] {
        { "stereo.wav", 2, 48000.0, 24 },
        { "mono.flac", 1, 44100.0, 16 },
        { "stereo.aiff", 2, 96000.0, 24 },
        { "float.wav", 2, 48000.0, 32 },
    };

    TempDir dir;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (writeAudio (dir / c.name, bandLimitedTones (c.channels, c.rate, 1.5), c.rate, c.bits));
        const Audio in = readAudio (dir / c.name);
        // The filter's bound plus half a step of the file's depth: 24 bits adds 2^-24, about 6e-8;
        // 16 bits adds 2^-16, about 1.5e-5; the float file is given 1e-7.
        const double tolerance = 5.2e-5 + (c.bits == 32 ? 1e-7 : std::ldexp (1.0, -c.bits));

        for (const bool keep : { false, true })
        {
            const std::string outName = std::string (keep ? "kept-" : "out-") + c.name;
            // Each case renders twice, once with the latency compensated (out-) and once kept
            // (kept-).
            const auto r = tool (Args { dir / c.name, "-o", dir / outName, "-q" } + kSectionsOff + (keep ? Args { "--keep-latency" } : Args {}));
            ASSERT_EQ (r.exitCode, 0) << r.err;

            const Audio out = readAudio (dir / outName);
            EXPECT_EQ (out.rate, in.rate);
            ASSERT_EQ (out.samples.size(), in.samples.size());
            // Kept, the latency adds its 64 frames at the end: no processed frame is lost.
            ASSERT_EQ (out.frames(), in.frames() + (keep ? 64 : 0));
            // Kept, output frame i is input frame i − 64, with zeros before it.
            EXPECT_LT (worstDifference (out, in, keep ? 64 : 0), tolerance) << (keep ? "keeping" : "compensating") << " the latency";
            // One sample off is far outside: the 7.1 kHz tone moves by a third of its level.
            EXPECT_GT (worstDifference (out, in, keep ? 65 : 1), 100 * tolerance);
        }
    }
}

TEST (RenderTool, OutputFormatFollowsTheInputUnlessTold)
{
    struct Case
    {
        const char* input;
        int inputBits;
        Args extra;
        const char* output;
        const char* format;
        int bits;
        bool isFloat;
    };
    const Case cases[] {
        { "a.wav", 16, {}, "a16.wav", "WAV file", 16, false },
        { "b.wav", 24, {}, "b24.wav", "WAV file", 24, false },
        { "c.wav", 32, {}, "c32.wav", "WAV file", 32, true },
        { "d.aiff", 16, {}, "d16.aiff", "AIFF file", 16, false },
        { "e.flac", 24, {}, "e24.flac", "FLAC file", 24, false },
        { "f.wav", 24, { "--bits", "16" }, "f16.wav", "WAV file", 16, false },
        { "g.flac", 24, { "--bits", "16" }, "g16.flac", "FLAC file", 16, false },
        { "h.wav", 16, { "--bits", "32f" }, "h32.wav", "WAV file", 32, true },
        { "i.aiff", 24, {}, "i.flac", "FLAC file", 24, false }, // the -o name picks the container
        { "j.flac", 16, {}, "j.WAV", "WAV file", 16, false },
    };

    TempDir dir;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.output);
        // 0.2 s at 48 kHz, 9600 frames, the length every output must keep.
        ASSERT_TRUE (writeAudio (dir / c.input, bandLimitedTones (2, 48000.0, 0.2), 48000.0, c.inputBits));
        const auto r = tool (Args { dir / c.input, "-o", dir / c.output, "-q" } + c.extra);
        ASSERT_EQ (r.exitCode, 0) << r.err;
        const Audio out = readAudio (dir / c.output);
        // Container, depth and float flag are those read back from the written file, not the
        // tool's own claims.
        EXPECT_EQ (out.format, c.format);
        EXPECT_EQ (out.bits, c.bits);
        EXPECT_EQ (out.isFloat, c.isFloat);
        EXPECT_EQ (out.frames(), 9600u);
    }
}

//==============================================================================
struct Refusal
{
    const char* what;
    Args args;                          // {dir} is replaced by the test folder
    std::vector<const char*> mentions;  // in the one line on stderr
};

// All refusals share one folder: each must exit with 2, write exactly one stderr line beginning
// with the tool's name, leave the folder's entries as they were and leave the input's bytes
// untouched.
TEST (RenderTool, RefusesWithOneLineAndNoOutput)
{
    TempDir dir;
    ASSERT_TRUE (writeAudio (dir / "in.wav", bandLimitedTones (2, 48000.0, 0.3), 48000.0, 24));
    ASSERT_TRUE (writeAudio (dir / "key44.wav", bandLimitedTones (1, 44100.0, 0.3), 44100.0, 16));
    ASSERT_TRUE (writeAudio (dir / "three.wav", bandLimitedTones (3, 48000.0, 0.1), 48000.0, 16));
    dir.write ("notes.wav", "these are notes, not audio\n");
    // A real named pipe, which must be refused by its kind rather than opened and read.
    ASSERT_EQ (::mkfifo ((dir / "pipe.wav").c_str(), 0600), 0);
    ASSERT_TRUE (writeAudio (dir / "short.aiff", bandLimitedTones (2, 48000.0, 0.3), 48000.0, 16));
    // 16-bit stereo is 4 bytes a frame, so cutting 4 × 4800 bytes leaves 9600 of 14400 frames, the
    // 0.20 s of 0.30 s that the refusal must report.
    dir.write ("short.aiff", dir.read ("short.aiff").substr (0, dir.read ("short.aiff").size() - 4 * 4800));
    std::string wide = dir.read ("three.wav");
    // In a WAV fmt chunk the channel count is the 16-bit little-endian field 10 bytes after the
    // "fmt " tag; two 0xFF bytes make it 65535.
    wide[wide.find ("fmt ") + 10] = wide[wide.find ("fmt ") + 11] = '\xff';
    dir.write ("wide.wav", wide);
    dir.write ("empty.flac", "");
    // A folder with an audio file's name, which must be refused as a folder.
    std::filesystem::create_directory (dir / "folder.wav");
    // Kept to prove afterwards that no refused case wrote over the input.
    const std::string inputBytes = dir.read ("in.wav");

    const Refusal cases[] {
        { "missing input", { "{dir}/absent.wav", "-o", "{dir}/out.wav" }, { "absent.wav", "No such file" } },
        { "not audio", { "{dir}/notes.wav", "-o", "{dir}/out.wav" }, { "notes.wav", "not a WAV, AIFF or FLAC" } },
        { "empty file", { "{dir}/empty.flac", "-o", "{dir}/out.wav" }, { "empty.flac" } },
        { "a folder", { "{dir}/folder.wav", "-o", "{dir}/out.wav" }, { "folder.wav", "folder" } },
        { "three channels", { "{dir}/three.wav", "-o", "{dir}/out.wav" }, { "three.wav", "3 channels" } },
        { "65535 channels", { "{dir}/wide.wav", "-o", "{dir}/out.wav" }, { "wide.wav", "65535 channels" } },
        { "a named pipe", { "{dir}/pipe.wav", "-o", "{dir}/out.wav" }, { "pipe.wav", "named pipe" } },
        { "a named pipe as the key", { "{dir}/in.wav", "-o", "{dir}/out.wav", "--sidechain", "{dir}/pipe.wav" }, { "--sidechain", "named pipe" } },
        { "a named pipe as the state", { "{dir}/in.wav", "-o", "{dir}/out.wav", "--state", "{dir}/pipe.wav" }, { "--state", "named pipe" } },
        { "audio ends early", { "{dir}/short.aiff", "-o", "{dir}/out.wav" }, { "short.aiff", "0.20 s (9600 frames) of the 0.30 s (14400 frames)", "--salvage" } },
        { "key at another rate", { "{dir}/in.wav", "-o", "{dir}/out.wav", "--sidechain", "{dir}/key44.wav", "--set", "scExternal=On" }, { "--sidechain", "key44.wav", "44100 Hz", "48000 Hz" } },
        { "missing key", { "{dir}/in.wav", "-o", "{dir}/out.wav", "--sidechain", "{dir}/nokey.wav" }, { "--sidechain", "nokey.wav" } },
        { "unknown preset", { "{dir}/in.wav", "-o", "{dir}/out.wav", "--preset", "Gentle Glu" }, { "--preset", "Gentle Glu" } },
        { "unknown id", { "{dir}/in.wav", "-o", "{dir}/out.wav", "--set", "kne=12 dB" }, { "kne" } },
        { "unreadable text", { "{dir}/in.wav", "-o", "{dir}/out.wav", "--set", "knee=soft" }, { "knee", "soft" } },
        { "unreadable state", { "{dir}/in.wav", "-o", "{dir}/out.wav", "--state", "{dir}/notes.wav" }, { "--state", "notes.wav" } },
        { "output is the input", { "{dir}/in.wav", "-o", "{dir}/in.wav" }, { "in.wav", "it is an input" } },
        { "output is the input, respelt", { "{dir}/in.wav", "-o", "{dir}/./in.wav" }, { "it is an input" } },
        { "float into FLAC", { "{dir}/in.wav", "-o", "{dir}/out.flac", "--bits", "32f" }, { "FLAC cannot hold 32-bit float" } },
        { "no format in the name", { "{dir}/in.wav", "-o", "{dir}/out.mp3" }, { "out.mp3" } },
        { "bad option", { "{dir}/in.wav", "-o", "{dir}/out.wav", "--bits", "12" }, { "--bits 12" } },
        { "plot over the input", { "{dir}/in.wav", "-o", "{dir}/out.wav", "--plot", "{dir}/in.wav" }, { "--plot" } },
        { "state over the input", { "{dir}/in.wav", "-o", "{dir}/out.wav", "--save-state", "{dir}/in.wav" }, { "--save-state" } },
        { "state over the output", { "{dir}/in.wav", "-o", "{dir}/out.wav", "--save-state", "{dir}/out.wav" }, { "--save-state", "the output of" } },
        { "plot over the state", { "{dir}/in.wav", "-o", "{dir}/out.wav", "--save-state", "{dir}/s.korvane", "--plot", "{dir}/s.korvane" }, { "--plot", "--save-state" } },
    };

    // The folder's entries before any case, compared after each so that no output and no temporary
    // file is left behind.
    const auto before = dir.names();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Args args;
        for (auto a : c.args)
        {
            // Only the first {dir} in each argument is replaced; each argument here holds at most
            // one.
            if (const auto at = a.find ("{dir}"); at != std::string::npos)
                a.replace (at, 5, dir.path());
            args.push_back (a);
        }
        // --quiet keeps progress off stderr, so the only line there is the refusal itself.
        args.push_back ("--quiet");

        const auto r = tool (args);
        EXPECT_EQ (r.exitCode, 2);
        // Exactly one newline: the refusal is a single line, with no usage text or progress around
        // it.
        EXPECT_EQ (std::count (r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ (r.err.rfind ("korvane-render: ", 0), 0u) << r.err;
        for (const char* m : c.mentions)
            EXPECT_NE (r.err.find (m), std::string::npos) << m << " in: " << r.err;
        EXPECT_EQ (dir.names(), before); // no output, no temporary file
        EXPECT_EQ (dir.read ("in.wav"), inputBytes);
    }
}

// Little-endian 32 bits at `at`, written over what is there.
void patchLe32 (std::string& bytes, std::size_t at, std::uint32_t v)
{
    // Byte i takes bits 8i to 8i+7 of v, the lowest first.
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t> (i)] = static_cast<char> ((v >> (8 * i)) & 0xFF);
}

// What a file holds is what is rendered: a shortened one is refused, or rendered as far
// as it goes with --salvage, never padded out to the length its header declares.
TEST (RenderTool, ShortenedFilesAreRefusedUnlessSalvaged)
{
    struct Case
    {
        const char* name;
        int bits;
        std::size_t cutFrames; // 0: cut the file in half, inside its compressed frames
    };
    const Case cases[] {
        { "cut.wav", 24, 3000 },
        { "cut.aiff", 16, 3000 },
        { "cut.flac", 16, 0 },
    };
    // 0.5 s at 48 kHz, the length every header declares.
    const std::size_t frames = 24000;

    TempDir dir;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (writeAudio (dir / c.name, bandLimitedTones (2, 48000.0, 0.5), 48000.0, c.bits));
        // The whole file is rendered first, as the reference for the salvaged frames.
        ASSERT_EQ (tool ({ dir / c.name, "-o", dir / "whole.wav", "-q" }).exitCode, 0);
        const Audio renderedWhole = readAudio (dir / "whole.wav");
        const std::string whole = dir.read (c.name);
        // WAV and AIFF end with their frames, so what goes from the end is frames.
        const std::size_t cutBytes = c.cutFrames > 0 ? c.cutFrames * 2 * static_cast<std::size_t> (c.bits / 8) : whole.size() / 2;
        dir.write (c.name, whole.substr (0, whole.size() - cutBytes));

        const auto refused = tool ({ dir / c.name, "-o", dir / "out.wav", "-q" });
        EXPECT_EQ (refused.exitCode, 2);
        // The refusal states the length the header declares, and no output file is left.
        EXPECT_NE (refused.err.find ("of the 0.50 s (24000 frames) its header declares"), std::string::npos) << refused.err;
        EXPECT_FALSE (std::filesystem::exists (dir / "out.wav"));

        // --json puts the salvage warning into the report's notes on stdout, where it can be
        // found.
        const auto salvaged = tool ({ dir / c.name, "-o", dir / "out.wav", "-q", "--salvage", "--json" });
        ASSERT_EQ (salvaged.exitCode, 0) << salvaged.err;
        EXPECT_NE (salvaged.out.find ("\"notes\": [\"warning: the audio ends after"), std::string::npos) << salvaged.out;
        const Audio out = readAudio (dir / "out.wav");
        if (c.cutFrames > 0)
        {
            // WAV and AIFF lose exactly the frames cut: 24000 − 3000 = 21000 remain.
            EXPECT_EQ (out.frames(), frames - c.cutFrames);
        }
        else
        {
            // A FLAC file cut inside a compressed frame loses an unknown number of frames, so only
            // bounds are checked.
            EXPECT_GT (out.frames(), 64u);
            EXPECT_LT (out.frames(), frames);
        }
        // The note gives the number of frames actually rendered, the one read back from the
        // output.
        EXPECT_NE (salvaged.out.find ("(" + std::to_string (out.frames()) + " frames) of the"), std::string::npos) << salvaged.out;

        // The frames that are there are the file's own, rendered as from the whole file up
        // to where the engine's look-ahead of 64 frames meets the new end.
        for (std::size_t ch = 0; ch < 2; ++ch)
            for (std::size_t i = 0; i + 64 < out.frames(); ++i)
                ASSERT_EQ (out.samples[ch][i], renderedWhole.samples[ch][i]) << "channel " << ch << " frame " << i;
        // Removed so the next case's refused render can again check that out.wav does not exist.
        std::filesystem::remove (dir / "out.wav");
    }
}

// Streaming writers cannot go back to fill in the length: WAV's data size then says 0 or
// all ones, FLAC's total 0. Such files are read to their end, the same as whole ones.
TEST (RenderTool, OpenLengthsAreReadToTheEnd)
{
    TempDir dir;
    // 0.25 s at 48 kHz, 12000 frames, the length each streamed copy must be read to.
    ASSERT_TRUE (writeAudio (dir / "whole.wav", bandLimitedTones (2, 48000.0, 0.25), 48000.0, 24));
    ASSERT_TRUE (writeAudio (dir / "whole.flac", bandLimitedTones (2, 48000.0, 0.25), 48000.0, 16));
    const std::string wav = dir.read ("whole.wav");
    const std::string flac = dir.read ("whole.flac");

    for (const std::uint32_t size : { 0u, 0xFFFFFFFFu })
    {
        std::string streamed = wav;
        // The RIFF size at byte 4 becomes all ones, and the data size after its tag becomes 0 or
        // all ones, one copy for each.
        patchLe32 (streamed, 4, 0xFFFFFFFFu);
        patchLe32 (streamed, wav.find ("data") + 4, size);
        dir.write ("streamed-" + std::to_string (size) + ".wav", streamed);
    }
    std::string streamedFlac = flac;
    // STREAMINFO's total of frames: the low 4 bits of its byte 13 and bytes 14 to 17.
    streamedFlac[8 + 13] = static_cast<char> (streamedFlac[8 + 13] & 0xF0);
    for (std::size_t i = 14; i < 18; ++i)
        streamedFlac[8 + i] = 0;
    dir.write ("streamed.flac", streamedFlac);

    const std::pair<const char*, const char*> cases[] {
        { "streamed-0.wav", "whole.wav" },
        { "streamed-4294967295.wav", "whole.wav" },
        { "streamed.flac", "whole.flac" },
    };
    for (const auto& [streamed, whole] : cases)
    {
        SCOPED_TRACE (streamed);
        const auto a = tool ({ dir / streamed, "-o", dir / "a.wav", "-q" });
        const auto b = tool ({ dir / whole, "-o", dir / "b.wav", "-q" });
        ASSERT_EQ (a.exitCode, 0) << a.err;
        ASSERT_EQ (b.exitCode, 0) << b.err;
        // Even with -q the text report goes to stdout, and it notes the open length.
        EXPECT_NE (a.out.find ("  the header leaves the length open"), std::string::npos) << a.out;
        EXPECT_EQ (readAudio (dir / "a.wav").frames(), 12000u);
        // Byte for byte the render of the file whose header states its length.
        EXPECT_EQ (dir.read ("a.wav"), dir.read ("b.wav"));
    }
}

// Metadata chunks are not read. JUCE's reader trusts their sizes: a sampler chunk after
// the audio that declares 2 GB and as many loops had it allocate the 2 GB and build text
// for every loop, for minutes. Under a 1.5 GB address-space limit that fails at once.
TEST (RenderTool, MetadataChunksAreNotRead)
{
    TempDir dir;
    ASSERT_TRUE (writeAudio (dir / "plain.wav", bandLimitedTones (2, 48000.0, 0.25), 48000.0, 24));
    std::string bytes = dir.read ("plain.wav");
    // An 8-byte chunk header followed by 36 zero bytes of body; the loop count sits 28 bytes into
    // the body.
    std::string smpl = "smpl" + std::string ("\xF0\xFF\xFF\x7F", 4) + std::string (36, '\0');
    for (std::size_t i = 0; i < 4; ++i)
        smpl[8 + 28 + i] = i < 3 ? '\xFF' : '\x7F'; // the count of sample loops that follow
    bytes += smpl;
    // The RIFF size is opened, so the chunk appended after the audio lies within the RIFF.
    patchLe32 (bytes, 4, 0xFFFFFFFFu);
    dir.write ("sampler.wav", bytes);

    const auto limited = [&] (const std::string& in, const std::string& out)
    {
        // prlimit caps the tool's address space, so an allocation sized by the chunk fails at
        // once.
        return runTool ("/usr/bin/prlimit", { "--as=1500000000", "--", KORVANE_RENDER_BINARY, in, "-o", out, "-q" });
    };
    const auto a = limited (dir / "sampler.wav", dir / "a.wav");
    const auto b = limited (dir / "plain.wav", dir / "b.wav");
    ASSERT_EQ (a.exitCode, 0) << a.err;
    ASSERT_EQ (b.exitCode, 0) << b.err;
    // The sampler chunk changes nothing in the rendered output.
    EXPECT_EQ (dir.read ("a.wav"), dir.read ("b.wav"));
}

TEST (RenderTool, ReportCountsSamplesTheEngineCannotTakeAndEscapesNames)
{
    TempDir dir;
    // 4800 frames at 0.1 on both channels, with five samples placed in them.
    Planar samples (2, std::vector<double> (4800, 0.1));
    samples[0][100] = std::nan ("");
    samples[1][200] = std::numeric_limits<double>::infinity();
    // 1e30 and −3e6 lie beyond ±1e6; together with the NaN and the infinity these give the two
    // counts of 2 checked below.
    samples[0][300] = 1e30;
    samples[1][400] = -3e6;
    samples[0][500] = 1e6; // at the limit, not beyond
    // ESC and BEL bytes inside the name, which every report and message must escape.
    const std::string name = "odd\x1b[2J\x07name.wav";
    // 32-bit float, so the file holds the non-finite and huge values as placed.
    ASSERT_TRUE (writeAudio (dir / name, samples, 48000.0, 32));

    const auto json = tool ({ dir / name, "-o", dir / "out.wav", "-q", "--json" });
    ASSERT_EQ (json.exitCode, 0) << json.err;
    EXPECT_EQ (jsonNumbers (json.out, "nonFiniteInputSamples"), std::vector<double> { 2.0 });
    EXPECT_EQ (jsonNumbers (json.out, "beyondLimitInputSamples"), std::vector<double> { 2.0 });

    const auto text = tool ({ dir / name, "-o", dir / "out.wav" });
    // A missing file whose name holds control bytes, so the refusal on stderr must escape them
    // too.
    const auto missing = tool ({ dir / ("gone\x1b]0;x\x07.wav"), "-o", dir / "out2.wav" });
    EXPECT_NE (text.out.find ("2 not finite (rendered as silence), 2 beyond +-1e6"), std::string::npos) << text.out;
    for (const auto* r : { &text, &missing })
        for (const auto& stream : { r->out, r->err })
        {
            EXPECT_EQ (stream.find ('\x1b'), std::string::npos) << stream;
            EXPECT_EQ (stream.find ('\x07'), std::string::npos) << stream;
        }
    // The control bytes appear as the four-character texts \x1b and \x07, the rest of the name as
    // is.
    EXPECT_NE (text.out.find ("odd\\x1b[2J\\x07name.wav"), std::string::npos) << text.out;
    EXPECT_NE (missing.err.find ("gone\\x1b]0;x\\x07.wav"), std::string::npos) << missing.err;
}

TEST (RenderTool, ABatchWithAFailureStillRendersTheRest)
{
    TempDir dir;
    ASSERT_TRUE (writeAudio (dir / "one.wav", bandLimitedTones (2, 48000.0, 0.3), 48000.0, 24));
    ASSERT_TRUE (writeAudio (dir / "two.flac", bandLimitedTones (1, 48000.0, 0.3), 48000.0, 16));
    // A RIFF tag followed by nonsense, so the file fails only once it is opened.
    dir.write ("bad.wav", "RIFF....nonsense");

    // Three inputs with one bad: the batch goes on with the others, yet the exit code is 2.
    const auto r = tool ({ dir / "one.wav", dir / "bad.wav", dir / "two.flac", "--out-dir", dir / "out", "--json", "-q" });
    EXPECT_EQ (r.exitCode, 2);
    EXPECT_NE (r.err.find ("bad.wav"), std::string::npos) << r.err;

    const std::set<std::string> written { "one.wav", "two.flac" };
    std::set<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator (dir / "out"))
        found.insert (e.path().filename().string());
    // The output folder holds exactly the two good renders: nothing for the failed input.
    EXPECT_EQ (found, written);

    ASSERT_TRUE (validJson (r.out)) << r.out;
    EXPECT_EQ (jsonNumbers (r.out, "failed"), std::vector<double> { 1.0 });
    EXPECT_NE (r.out.find ("\"status\": \"failed\""), std::string::npos);
    // sampleRate appears twice: once for each of the two rendered files.
    EXPECT_EQ (jsonNumbers (r.out, "sampleRate").size(), 2u);
}

// The engine keeps state from sample to sample, so any sharing between the files of
// a batch, or any dependence on the order they run in, would change bytes.
TEST (RenderTool, ParallelBatchGivesTheSameBytesAsOneAtATime)
{
    TempDir dir;
    Args inputs;
    // Six inputs of different lengths from 0.4 to 1.15 s, levels, depths and containers, one of
    // them mono, so any mixing between jobs would show in the bytes.
    for (int i = 0; i < 6; ++i)
    {
        const std::string name = "take" + std::to_string (i) + (i % 3 == 2 ? ".flac" : ".wav");
        auto tones = bandLimitedTones (i == 4 ? 1 : 2, 48000.0, 0.4 + 0.15 * i, 0.3 + 0.1 * i);
        ASSERT_TRUE (writeAudio (dir / name, tones, 48000.0, i % 2 == 0 ? 24 : 16));
        inputs.push_back (dir / name);
    }

    const Args settings { "--preset", "Parallel Smash", "--set", "spatializerOn=On", "-q" };
    // The same inputs and settings, six jobs at once and then one at a time, into two folders.
    ASSERT_EQ (tool (inputs + Args { "--out-dir", dir / "parallel", "--jobs", "6" } + settings).exitCode, 0);
    ASSERT_EQ (tool (inputs + Args { "--out-dir", dir / "serial", "--jobs", "1" } + settings).exitCode, 0);

    for (const auto& in : inputs)
    {
        const auto name = std::filesystem::path (in).filename().string();
        const auto a = dir.read ("parallel/" + name), b = dir.read ("serial/" + name);
        EXPECT_FALSE (a.empty()) << name;
        EXPECT_EQ (a, b) << name;
    }
}

//==============================================================================
TEST (RenderTool, DemoRendersAndItsReportShowsGainReduction)
{
    TempDir dir;
    // No input: the demo is rendered. Run inside dir, the relative output and plot land there, and
    // the folder must then hold exactly those two.
    const auto r = tool ({ "--preset", "Gentle Glue", "-o", "korvane-demo.wav", "--plot", "korvane-demo.png", "--json", "-q" }, dir.path());
    ASSERT_EQ (r.exitCode, 0) << r.err;
    EXPECT_EQ (dir.names(), (std::set<std::string> { "korvane-demo.png", "korvane-demo.wav" }));

    const Audio demo = readAudio (dir / "korvane-demo.wav");
    EXPECT_EQ (demo.rate, 48000.0);
    EXPECT_EQ (demo.samples.size(), 2u);
    // 480000 frames, 10 s at 48 kHz, in stereo at 24 bits.
    EXPECT_EQ (demo.frames(), 480000u);
    EXPECT_EQ (demo.bits, 24);

    const auto png = dir.read ("korvane-demo.png");
    ASSERT_GT (png.size(), 24u);
    // The file begins with the eight-byte PNG signature.
    EXPECT_EQ (png.substr (0, 8), std::string ("\x89PNG\r\n\x1a\n", 8));

    // The loop peaks at -1 dBFS with beats well above its body: Gentle Glue's
    // compressor must pull them down on both channels.
    ASSERT_TRUE (validJson (r.out)) << r.out;
    EXPECT_NEAR (jsonNumbers (r.out, "peakInDbfs").at (0), -1.0, 0.01);
    const auto largest = jsonNumbers (r.out, "largestDb");
    const auto average = jsonNumbers (r.out, "averageDb");
    // One largest and one average gain reduction per channel.
    ASSERT_EQ (largest.size(), 2u);
    ASSERT_EQ (average.size(), 2u);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_GT (largest[c], 1.0) << "channel " << c;
        EXPECT_GT (average[c], 0.1) << "channel " << c;
        EXPECT_LE (average[c], largest[c]);
    }
    // Gentle Glue engages the saturator: its transformer lamp lights on the beats.
    EXPECT_GT (jsonNumbers (r.out, "transformer").at (0), 0.0);
    // And its gain reduction makes the loop quieter.
    EXPECT_LT (jsonNumbers (r.out, "integratedOutLufs").at (0), jsonNumbers (r.out, "integratedInLufs").at (0) - 1.0);

    // The text report says the same.
    const auto text = tool ({ "--preset", "gentle glue", "-o", "again.wav", "-q" }, dir.path());
    ASSERT_EQ (text.exitCode, 0) << text.err;
    for (const char* line : { "gain reduction", "integrated", "LUFS", "dBTP" })
        EXPECT_NE (text.out.find (line), std::string::npos) << line << "\n" << text.out;
    EXPECT_EQ (dir.read ("again.wav"), dir.read ("korvane-demo.wav")); // the demo is the same every time
}

//==============================================================================
// Gentle Glue makes the tones quieter; matched, the output is the same render scaled by
// one gain, to the input's loudness.
TEST (RenderTool, MatchLoudnessScalesTheOutputToTheInputsLoudness)
{
    TempDir dir;
    // 5 s of tones at 0.6, written as 32-bit float so the comparison below is not limited by the
    // input's depth.
    ASSERT_TRUE (writeAudio (dir / "in.wav", bandLimitedTones (2, 48000.0, 5.0, 0.6), 48000.0, 32));
    const Args common { dir / "in.wav", "-q", "--preset", "Gentle Glue", "--bits", "32f" };
    ASSERT_EQ (tool (common + Args { "-o", dir / "plain.wav" }).exitCode, 0);
    const auto r = tool (common + Args { "-o", dir / "matched.wav", "--match-loudness" });
    ASSERT_EQ (r.exitCode, 0) << r.err;
    EXPECT_NE (r.out.find ("loudness matched"), std::string::npos) << r.out;

    const Audio in = readAudio (dir / "in.wav"), plain = readAudio (dir / "plain.wav"), matched = readAudio (dir / "matched.wav");
    // Both loudnesses measured outside the tool with integratedLufs, from the files as written.
    const double target = integratedLufs (in), before = integratedLufs (plain);
    ASSERT_LT (before, target - 1.0) << "the render was meant to make the file quieter";
    EXPECT_NEAR (integratedLufs (matched), target, 0.1);

    // One constant gain, the difference the render made.
    const double gain = std::pow (10.0, (target - before) / 20.0);
    double worst = 0.0;
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < plain.frames(); ++i)
            worst = std::max (worst, std::abs (matched.samples[c][i] - gain * plain.samples[c][i]));
    EXPECT_LT (worst, 2e-3 * gain); // within a hundredth of a dB of the gain, and float rounding
}

// The matched render's second pass takes the input's loudness over from its first: every
// input figure is the one a plain render of the same file reports.
TEST (RenderTool, MatchLoudnessReportsTheInputAsAPlainRenderDoes)
{
    TempDir dir;
    ASSERT_TRUE (writeAudio (dir / "in.wav", bandLimitedTones (2, 48000.0, 4.0, 0.6), 48000.0, 24));
    // The same file and preset with --json, rendered once plain and once matched.
    const Args common { dir / "in.wav", "-q", "--json", "--preset", "Gentle Glue" };
    const auto plain = tool (common + Args { "-o", dir / "plain.wav" });
    const auto matched = tool (common + Args { "-o", dir / "matched.wav", "--match-loudness" });
    ASSERT_EQ (plain.exitCode, 0) << plain.err;
    ASSERT_EQ (matched.exitCode, 0) << matched.err;
    // Only the matched render reports a matching gain, and just one.
    ASSERT_EQ (jsonNumbers (matched.out, "matchGainDb").size(), 1u) << matched.out;
    for (const char* key : { "integratedInLufs", "loudnessRangeInLu", "maxMomentaryInLufs", "maxShortTermInLufs", "truePeakInDbtp" })
    {
        SCOPED_TRACE (key);
        EXPECT_EQ (jsonNumbers (matched.out, key).size(), 1u) << matched.out;
        // Exact equality of the numbers as printed: the matched report carries the input figures
        // of the plain one, not a second measurement.
        EXPECT_EQ (jsonNumbers (matched.out, key), jsonNumbers (plain.out, key));
    }
}

// Material the standard cannot measure, or that a matching gain would push beyond full
// scale: every report is a valid document with no NaN or infinity, and says why a
// figure or the matching gain is missing.
TEST (RenderTool, HardMaterialGivesFiniteReports)
{
    struct Case
    {
        const char* name;
        Planar signal;
        int bits;
        bool matched;
        const char* note;
    };
    // 4 s of tones at 0.3 on both channels.
    auto tones = bandLimitedTones (2, 48000.0, 4.0, 0.3);
    auto oneSilent = tones;
    // The right channel silenced: the left alone is still measured, so the match applies.
    std::fill (oneSilent[1].begin(), oneSilent[1].end(), 0.0);
    // Silence for 1 s, tones of 0.3 s below the 400 ms measuring block, one silent channel,
    // constant DC of 0.5 for 4 s, and the square burst.
    const Case cases[] {
        { "silence.wav", Planar (2, std::vector<double> (48000, 0.0)), 24, false, "the input is silent" },
        { "short.wav", bandLimitedTones (2, 48000.0, 0.3), 24, false, "the input is shorter than 400 ms" },
        { "one-silent.wav", oneSilent, 24, true, "loudness matched" },
        { "dc.wav", Planar (2, std::vector<double> (4 * 48000, 0.5)), 24, false, "" },
        { "square.wav", squareBurst (48000.0, 3.0), 24, true, "loudness matched" },
    };

    TempDir dir;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (writeAudio (dir / c.name, c.signal, 48000.0, c.bits));
        for (const bool json : { true, false })
        {
            const auto r = tool ({ dir / c.name, "-o", dir / ("out-" + std::string (c.name)), "-q", "--match-loudness",
                                   json ? "--json" : "--quiet" });
            ASSERT_EQ (r.exitCode, 0) << r.err;
            // Neither "nan" nor "inf" may appear anywhere in the report, in either form.
            EXPECT_EQ (r.out.find ("nan"), std::string::npos) << r.out;
            EXPECT_EQ (r.out.find ("inf"), std::string::npos) << r.out;
            // dc.wav's note is empty, which find always finds at position 0, so only its
            // finiteness and validity are checked.
            EXPECT_NE (r.out.find (c.note), std::string::npos) << c.note << "\n" << r.out;
            if (json)
            {
                ASSERT_TRUE (validJson (r.out)) << r.out;
                if (std::string (c.name) != "dc.wav") // its onset may or may not pass the gate
                    EXPECT_EQ (jsonNumbers (r.out, "matchGainDb").size(), c.matched ? 1u : 0u) << r.out;
            }
        }
    }
}

// With every section off and the output 6 dB down, the engine's band limit rings above
// the square's half level; matching brings it back up, beyond full scale.
TEST (RenderTool, MatchedPeaksBeyondFullScaleAreClippedOrKept)
{
    TempDir dir;
    ASSERT_TRUE (writeAudio (dir / "in.wav", squareBurst (48000.0, 3.0), 48000.0, 24));
    // Both output gains at −6 dB with every section off; the matching gain then raises the whole
    // render.
    const Args common = Args { dir / "in.wav", "-q", "--json", "--match-loudness", "--set", "outGain_L=-6 dB", "--set", "outGain_R=-6 dB" } + kSectionsOff;

    // A 32-bit float file keeps samples above 1; a 16-bit file must clip them.
    const auto kept = tool (common + Args { "-o", dir / "float.wav", "--bits", "32f" });
    const auto clipped = tool (common + Args { "-o", dir / "int.wav", "--bits", "16" });
    ASSERT_EQ (kept.exitCode, 0) << kept.err;
    ASSERT_EQ (clipped.exitCode, 0) << clipped.err;

    std::int64_t beyond = 0;
    for (const auto& channel : readAudio (dir / "float.wav").samples)
        beyond += std::count_if (channel.begin(), channel.end(), [] (double x) { return std::abs (x) > 1.0; });
    // Counted from the float file, where nothing is clipped: this is the count both reports must
    // give.
    ASSERT_GT (beyond, 0);
    double loudest = 0.0;
    for (const auto& channel : readAudio (dir / "int.wav").samples)
        for (const double x : channel)
            loudest = std::max (loudest, std::abs (x));
    EXPECT_LE (loudest, 1.0);

    for (const auto* r : { &kept, &clipped })
    {
        // Both reports give the float file's count, so the figure does not depend on the output
        // depth.
        EXPECT_EQ (jsonNumbers (r->out, "samplesBeyondFullScale"), std::vector<double> { static_cast<double> (beyond) });
        EXPECT_GT (jsonNumbers (r->out, "truePeakOutDbtp").at (0), 0.0);
        EXPECT_NE (r->out.find (std::to_string (beyond) + " samples are beyond full scale"), std::string::npos) << r->out;
    }
    EXPECT_NE (kept.out.find ("kept in the float file"), std::string::npos) << kept.out;
    EXPECT_NE (clipped.out.find ("clipped in the file"), std::string::npos) << clipped.out;
    // Only the clipped report counts samples clipped in the file.
    EXPECT_GT (jsonNumbers (clipped.out, "clippedSamples").at (0), 0.0);
}

TEST (RenderTool, SidechainFeedsTheDetector)
{
    TempDir dir;
    // A one-second programme at 0.02, and a mono key of 0.25 s at 0.9.
    ASSERT_TRUE (writeAudio (dir / "quiet.wav", bandLimitedTones (2, 48000.0, 1.0, 0.02), 48000.0, 24));
    ASSERT_TRUE (writeAudio (dir / "loud-key.wav", bandLimitedTones (1, 48000.0, 0.25, 0.9), 48000.0, 24)); // shorter: padded

    // The compressor driven hard with external sidechain on in both runs; the unkeyed run simply
    // has no --sidechain file.
    const Args settings { "--set", "compAmount_L=8", "--set", "compAmount_R=8", "--set", "scExternal=On", "--json", "-q" };
    const auto keyed = tool (Args { dir / "quiet.wav", "-o", dir / "keyed.wav", "--sidechain", dir / "loud-key.wav" } + settings);
    const auto unkeyed = tool (Args { dir / "quiet.wav", "-o", dir / "unkeyed.wav" } + settings);
    ASSERT_EQ (keyed.exitCode, 0) << keyed.err;
    ASSERT_EQ (unkeyed.exitCode, 0) << unkeyed.err;

    // The output keeps the programme's length, not the shorter key's.
    EXPECT_EQ (readAudio (dir / "keyed.wav").frames(), 48000u);
    const auto withKey = jsonNumbers (keyed.out, "largestDb");
    const auto withoutKey = jsonNumbers (unkeyed.out, "largestDb");
    ASSERT_EQ (withKey.size(), 2u);
    ASSERT_EQ (withoutKey.size(), 2u);
    // The key is 33 dB louder than the programme; with no key connected the detector
    // hears the quiet programme instead.
    EXPECT_GT (withKey[0], withoutKey[0] + 3.0);
    EXPECT_GT (withKey[1], withoutKey[1] + 3.0);
}

// The output gains act after everything that listens to the signal, so with the
// saturator off they scale the output exactly.
TEST (RenderTool, SetTextsReachTheEngine)
{
    TempDir dir;
    ASSERT_TRUE (writeAudio (dir / "in.wav", bandLimitedTones (2, 48000.0, 0.5), 48000.0, 32));
    // Controls unlinked, so each channel's output gain stays its own.
    const Args common { dir / "in.wav", "-q", "--set", "compAmount_L=4", "--set", "compAmount_R=4", "--set", "linkControls=Off" };
    ASSERT_EQ (tool (common + Args { "-o", dir / "plain.wav" }).exitCode, 0);
    // "+6,0" writes its decimal point as a comma and gives no unit; both texts must be read as a 6
    // dB change, down on the left and up on the right.
    const auto r = tool (common + Args { "-o", dir / "gained.wav", "--set", "outGain_L=\xE2\x88\x92" "6 dB", "--set", "outGain_R=+6,0" });
    ASSERT_EQ (r.exitCode, 0) << r.err;

    const Audio plain = readAudio (dir / "plain.wav"), gained = readAudio (dir / "gained.wav");
    // About 0.501 for the left channel and 1.995 for the right.
    const double gains[2] { std::pow (10.0, -6.0 / 20.0), std::pow (10.0, 6.0 / 20.0) };
    for (std::size_t c = 0; c < 2; ++c)
    {
        double worst = 0.0, loudest = 0.0;
        for (std::size_t i = 0; i < plain.frames(); ++i)
        {
            worst = std::max (worst, std::abs (gained.samples[c][i] - gains[c] * plain.samples[c][i]));
            loudest = std::max (loudest, std::abs (plain.samples[c][i]));
        }
        // The channel carries signal, so the ratio check is not met by silence.
        EXPECT_GT (loudest, 0.01) << "channel " << c;
        EXPECT_LT (worst, 1e-6) << "channel " << c; // both files hold 32-bit floats
    }
}

TEST (RenderTool, SavedStateRendersLikeTheSettingsItCameFrom)
{
    TempDir dir;
    ASSERT_TRUE (writeAudio (dir / "in.wav", bandLimitedTones (2, 48000.0, 0.5), 48000.0, 24));
    // A preset named in lower case plus three changes, given once as options and once through the
    // saved state.
    const Args settings { "--preset", "iron bus", "--set", "knee=18 dB", "--set", "monoBass=120 Hz", "--set", "spatializerOn=On" };

    // Saving only: nothing else is needed and nothing is rendered.
    auto r = tool (settings + Args { "--save-state", dir / "mine.korvane" });
    ASSERT_EQ (r.exitCode, 0) << r.err;
    // Afterwards the folder holds only the input and the saved state.
    EXPECT_EQ (dir.names(), (std::set<std::string> { "in.wav", "mine.korvane" }));

    const auto doc = dir.read ("mine.korvane");
    orlo::ParameterSet values;
    orlo::StateMeta meta;
    // Read back with the model's own state reader, which must load it fully.
    ASSERT_EQ (orlo::loadState (doc.data(), doc.size(), values, meta), orlo::LoadStatus::Loaded);
    // The preset is stored under its proper spelling, found from "iron bus".
    EXPECT_EQ (meta.presetName, "Iron Bus");
    EXPECT_EQ (values[orlo::P::knee], 0.75);
    EXPECT_EQ (values[orlo::P::transformer], 0.8);
    // The stored monoBass value must equal this expression to within 1e-12.
    EXPECT_NEAR (values[orlo::P::monoBass], 0.02 + 0.98 * std::log (6.0) / std::log (25.0), 1e-12);

    ASSERT_EQ (tool (Args { dir / "in.wav", "-o", dir / "a.wav", "-q" } + settings).exitCode, 0);
    ASSERT_EQ (tool ({ dir / "in.wav", "-o", dir / "b.wav", "-q", "--state", dir / "mine.korvane" }).exitCode, 0);
    // The render from the saved state is byte for byte the render from the options.
    EXPECT_EQ (dir.read ("a.wav"), dir.read ("b.wav"));
}

TEST (RenderTool, ListsPresetsAndParameters)
{
    const auto presets = tool ({ "--list-presets" });
    ASSERT_EQ (presets.exitCode, 0);
    // Every preset name must appear somewhere in the list.
    for (const char* name : { "Gentle Glue", "Warm Mix Bus", "Open Glue (Modern)", "Iron Bus", "Drum Bus Punch", "Parallel Smash",
                              "Room Squash", "Tube Glow", "Transformer Weight", "Bass Depth", "Full Iron and Valves",
                              "Master Polish", "Wide and Airy", "Mid/Side Control", "Loudness Push", "Smooth Vocal Bus",
                              "Mix bus", "Voice and sources" })
        EXPECT_NE (presets.out.find (name), std::string::npos) << name;

    const auto params = tool ({ "--list-params" });
    ASSERT_EQ (params.exitCode, 0);
    // A row: the id, a name, then after two or more spaces the default as one word with an
    // optional dB or Hz unit (group 4), and the rest of the line.
    const std::regex row ("(^|\n)(inGain_L|knee|monoBass|compMode|dcThresh_R) +([^ ].*?)  +([^ ]+( dB| Hz)?) +([^\n]+)");
    std::map<std::string, std::string> defaults;
    for (auto it = std::sregex_iterator (params.out.begin(), params.out.end(), row); it != std::sregex_iterator(); ++it)
        defaults[(*it)[2].str()] = (*it)[4].str();
    EXPECT_EQ (defaults["inGain_L"], "0.0 dB");
    EXPECT_EQ (defaults["knee"], "12.0 dB");
    EXPECT_EQ (defaults["monoBass"], "Off");
    EXPECT_EQ (defaults["compMode"], "Classic");
    EXPECT_EQ (defaults["dcThresh_R"], "CAL");
    // One row per parameter, each starting with its id.
    for (const char* id : { "inGain_L", "inGain_R", "compAmount_L", "compAmount_R", "timeConst_L", "timeConst_R", "outGain_L",
                            "outGain_R", "knee", "calibration", "compMode", "linkControls", "msMode", "compWetDry", "scStereoLink",
                            "scLowCut", "scToneShift", "scExternal", "satWetDry", "transformer", "tone", "tubeStages", "air", "width",
                            "monoBass", "compressorOn", "saturatorOn", "spatializerOn", "headroom", "balance_L", "balance_R",
                            "dcThresh_L", "dcThresh_R" })
        EXPECT_NE (params.out.find ("\n" + std::string (id) + " "), std::string::npos) << id;
}

TEST (RenderTool, ProgressGoesToStandardErrorAsLinesOrNotAtAll)
{
    TempDir dir;
    ASSERT_TRUE (writeAudio (dir / "in.wav", bandLimitedTones (2, 48000.0, 0.5), 48000.0, 16));

    const auto plain = tool ({ dir / "in.wav", "-o", dir / "a.wav" });
    ASSERT_EQ (plain.exitCode, 0) << plain.err;
    // Into a pipe, progress is one plain line per file with its count and full path, ending in a
    // newline.
    EXPECT_NE (plain.err.find ("[1/1] " + (dir / "in.wav") + ": done\n"), std::string::npos) << plain.err;
    EXPECT_EQ (plain.err.find ('\x1b'), std::string::npos); // no terminal codes into a pipe
    // The report on stdout names the input and the output it went to.
    EXPECT_NE (plain.out.find ("in.wav -> "), std::string::npos) << plain.out;

    const auto quiet = tool ({ dir / "in.wav", "-o", dir / "b.wav", "--quiet" });
    ASSERT_EQ (quiet.exitCode, 0);
    // --quiet leaves stderr empty when the render succeeds.
    EXPECT_EQ (quiet.err, "");
}

TEST (RenderTool, AnInterruptedRenderLeavesNothingBehind)
{
    TempDir dir;
    // 60 s at 96 kHz with a heavy preset, so the render is still running when interrupted.
    ASSERT_TRUE (writeAudio (dir / "long.wav", bandLimitedTones (2, 96000.0, 60.0, 0.2), 96000.0, 16));
    const auto before = dir.names();

    // The tool is started without waiting for it, so it can be signalled while it renders.
    ToolProcess p (KORVANE_RENDER_BINARY, { dir / "long.wav", "-o", dir / "out.wav", "-q", "--preset", "Full Iron and Valves" });
    // Interrupt once the temporary output exists, so the render is surely under way.
    for (int i = 0; i < 2000 && dir.names().size() == before.size(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    // Polled up to 2000 times every 5 ms, about 10 s, for a new entry in the folder.
    ASSERT_GT (dir.names().size(), before.size()) << "the render never began writing";
    p.signal (SIGINT);

    const auto r = p.wait();
    // 130 is 128 plus SIGINT's number, 2.
    EXPECT_EQ (r.exitCode, 130) << r.err;
    EXPECT_NE (r.err.find ("interrupted"), std::string::npos) << r.err;
    // The temporary output is gone and nothing else was left in the folder.
    EXPECT_EQ (dir.names(), before);
}

} // namespace
