#include "tools/render/Report.h"

#include "tools/render/TerminalText.h"

#include <cmath>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>

namespace orlo::render
{

namespace
{

const char* const kChannelNames[2] { "Left/Mid", "Right/Side" };

std::ostringstream classicStream()
{
    std::ostringstream os;
    os.imbue (std::locale::classic());
    return os;
}

std::string fixed (double v, int decimals)
{
    auto os = classicStream();
    os << std::fixed << std::setprecision (decimals) << (v == 0.0 ? 0.0 : v);
    return os.str();
}

std::string dbfsText (double linear)
{
    const double db = toDbfs (linear);
    return std::isfinite (db) ? fixed (db, 1) + " dBFS" : "-inf dBFS";
}

std::string jsonNumber (double v, int decimals)
{
    return std::isfinite (v) ? fixed (v, decimals) : "null";
}

std::string padLeft (const std::string& s, std::size_t width)
{
    return s.size() >= width ? s : std::string (width - s.size(), ' ') + s;
}

std::string padRight (const std::string& s, std::size_t width)
{
    return s.size() >= width ? s : s + std::string (width - s.size(), ' ');
}

std::string channelsText (int channels) { return channels == 1 ? "mono" : "stereo"; }

} // namespace

double toDbfs (double linear) noexcept
{
    return linear > 0.0 ? 20.0 * std::log10 (linear) : -std::numeric_limits<double>::infinity();
}

void takeFigures (const Analysis& a, FileReport& r)
{
    r.sampleRate = a.rate;
    r.channels = a.numChannels;
    r.frames = a.frames;
    r.nonFiniteIn = a.nonFiniteSamples;
    r.beyondLimitIn = a.beyondLimitSamples;
    r.peakIn = a.input.peak;
    r.rmsIn = a.input.rms();
    r.peakOut = a.output.peak;
    r.rmsOut = a.output.rms();
    for (int c = 0; c < 2; ++c)
    {
        r.reductionLargest[c] = a.reduction[c].largest;
        r.reductionAverage[c] = a.reduction[c].average();
        r.lampSeconds[c] = a.rate > 0.0 ? static_cast<double> (a.lampFrames[c]) / a.rate : 0.0;
    }
}

std::string textReport (const std::vector<FileReport>& files, const std::string& presetName)
{
    std::string out;
    int failed = 0;

    for (const auto& f : files)
    {
        if (! f.ok)
        {
            ++failed;
            continue;
        }

        out += terminalSafe (f.input) + " -> " + terminalSafe (f.output) + "\n";
        out += "  " + fixed (f.sampleRate, 0) + " Hz, " + channelsText (f.channels) + ", "
               + fixed (f.sampleRate > 0.0 ? static_cast<double> (f.frames) / f.sampleRate : 0.0, 2) + " s, " + f.format;
        if (! presetName.empty())
            out += ", settings \"" + terminalSafe (presetName) + "\"";
        out += "\n";

        out += "  " + padRight ("", 16) + padLeft ("peak", 12) + padLeft ("RMS", 12) + "\n";
        out += "  " + padRight ("in", 16) + padLeft (dbfsText (f.peakIn), 12) + padLeft (dbfsText (f.rmsIn), 12) + "\n";
        out += "  " + padRight ("out", 16) + padLeft (dbfsText (f.peakOut), 12) + padLeft (dbfsText (f.rmsOut), 12) + "\n";

        out += "  " + padRight ("gain reduction", 16) + padLeft ("largest", 12) + padLeft ("average", 12) + "\n";
        for (int c = 0; c < f.channels; ++c)
            out += "  " + padRight (std::string ("  ") + kChannelNames[c], 16) + padLeft (fixed (f.reductionLargest[c], 1) + " dB", 12)
                   + padLeft (fixed (f.reductionAverage[c], 1) + " dB", 12) + "\n";

        out += "  lamps at 0.5 or brighter: transformer " + fixed (f.lampSeconds[0], 2) + " s, tube "
               + fixed (f.lampSeconds[1], 2) + " s\n";
        if (f.clipped > 0)
            out += "  clipped: " + std::to_string (f.clipped) + " output samples were limited to full scale\n";
        if (f.nonFiniteIn > 0 || f.beyondLimitIn > 0)
            out += "  input samples: " + std::to_string (f.nonFiniteIn) + " not finite (rendered as silence), "
                   + std::to_string (f.beyondLimitIn) + " beyond +-1e6 (limited to +-1e6)\n";
        for (const auto& w : f.warnings)
            out += "  warning: " + terminalSafe (w) + "\n";
        for (const auto& n : f.notes)
            out += "  note: " + terminalSafe (n) + "\n";
        if (! f.plot.empty())
            out += "  plot: " + terminalSafe (f.plot) + "\n";
        out += "\n";
    }

    if (failed > 0)
    {
        out += std::to_string (failed) + " of " + std::to_string (files.size()) + " failed:\n";
        for (const auto& f : files)
            if (! f.ok)
                out += "  " + terminalSafe (f.input) + ": " + terminalSafe (f.error) + "\n";
    }
    return out;
}

std::string jsonEscape (const std::string& s)
{
    std::string out;
    out.reserve (s.size() + 2);
    for (const char c : s)
    {
        const auto u = static_cast<unsigned char> (c);
        switch (c)
        {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (u < 0x20)
                {
                    const char* hex = "0123456789abcdef";
                    out += "\\u00";
                    out += hex[u >> 4];
                    out += hex[u & 15];
                }
                else
                    out += c;
        }
    }
    return out;
}

std::string jsonReport (const std::vector<FileReport>& files, const std::string& presetName)
{
    auto str = [] (const std::string& s) { return "\"" + jsonEscape (s) + "\""; };
    auto strings = [&] (const std::vector<std::string>& list)
    {
        std::string text = "[";
        for (std::size_t i = 0; i < list.size(); ++i)
            text += (i == 0 ? "" : ", ") + str (list[i]);
        return text + "]";
    };

    std::string out = "{\n  \"preset\": " + (presetName.empty() ? std::string ("null") : str (presetName)) + ",\n  \"files\": [";
    int failed = 0;

    for (std::size_t i = 0; i < files.size(); ++i)
    {
        const auto& f = files[i];
        out += i == 0 ? "\n" : ",\n";
        out += "    {\n      \"input\": " + str (f.input) + ",\n      \"output\": " + str (f.output) + ",\n";

        if (! f.ok)
        {
            ++failed;
            out += "      \"status\": \"failed\",\n      \"error\": " + str (f.error) + "\n    }";
            continue;
        }

        out += "      \"status\": \"ok\",\n";
        out += "      \"format\": " + str (f.format) + ",\n";
        out += "      \"sampleRate\": " + fixed (f.sampleRate, 0) + ",\n";
        out += "      \"channels\": " + std::to_string (f.channels) + ",\n";
        out += "      \"frames\": " + std::to_string (f.frames) + ",\n";
        out += "      \"seconds\": " + jsonNumber (f.sampleRate > 0.0 ? static_cast<double> (f.frames) / f.sampleRate : 0.0, 6) + ",\n";
        out += "      \"peakInDbfs\": " + jsonNumber (toDbfs (f.peakIn), 3) + ",\n";
        out += "      \"rmsInDbfs\": " + jsonNumber (toDbfs (f.rmsIn), 3) + ",\n";
        out += "      \"peakOutDbfs\": " + jsonNumber (toDbfs (f.peakOut), 3) + ",\n";
        out += "      \"rmsOutDbfs\": " + jsonNumber (toDbfs (f.rmsOut), 3) + ",\n";
        out += "      \"gainReduction\": [";
        for (int c = 0; c < f.channels; ++c)
            out += std::string (c == 0 ? "\n" : ",\n") + "        { \"channel\": " + str (kChannelNames[c])
                   + ", \"largestDb\": " + jsonNumber (f.reductionLargest[c], 3)
                   + ", \"averageDb\": " + jsonNumber (f.reductionAverage[c], 3) + " }";
        out += "\n      ],\n";
        out += "      \"lampSeconds\": { \"transformer\": " + jsonNumber (f.lampSeconds[0], 4)
               + ", \"tube\": " + jsonNumber (f.lampSeconds[1], 4) + " },\n";
        out += "      \"clippedSamples\": " + std::to_string (f.clipped) + ",\n";
        out += "      \"nonFiniteInputSamples\": " + std::to_string (f.nonFiniteIn) + ",\n";
        out += "      \"beyondLimitInputSamples\": " + std::to_string (f.beyondLimitIn) + ",\n";
        out += "      \"warnings\": " + strings (f.warnings) + ",\n";
        out += "      \"notes\": " + strings (f.notes) + ",\n";
        out += "      \"plot\": " + (f.plot.empty() ? std::string ("null") : str (f.plot)) + "\n    }";
    }

    out += files.empty() ? "],\n" : "\n  ],\n";
    out += "  \"failed\": " + std::to_string (failed) + "\n}\n";
    return out;
}

} // namespace orlo::render
