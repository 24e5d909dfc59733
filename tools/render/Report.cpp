/*
 * Turns the per-input FileReport records into either an aligned plain-text summary or a JSON
 * document. takeFigures copies a finished Analysis into a report, and textReport and jsonReport
 * then walk the list in order. Both call notesOf, so the same warnings and explanations appear in
 * either form. Numbers are formatted through a stream fixed to the classic locale, so the decimal
 * point stays '.' whatever the process locale is, which the JSON output depends on.
 */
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

// Indexed by channel, 0 then 1; both reports index it only below the report's channel count.
const char* const kChannelNames[2] { "Left/Mid", "Right/Side" };

// Imbuing the classic locale keeps a user's global locale from changing the decimal separator or
// adding digit grouping.
std::ostringstream classicStream()
{
    std::ostringstream os;
    os.imbue (std::locale::classic());
    return os;
}

std::string fixed (double v, int decimals)
{
    auto os = classicStream();
    // A negative zero compares equal to 0.0 and is replaced by plain zero, so it prints as 0.0
    // rather than -0.0.
    os << std::fixed << std::setprecision (decimals) << (v == 0.0 ? 0.0 : v);
    return os.str();
}

std::string signedFixed (double v, int decimals)
{
    const auto text = fixed (v, decimals);
    // Adds a plus sign unless the text already starts with a minus: 3.25 with two decimals gives
    // +3.25, and -1.5 gives -1.50.
    return text[0] == '-' ? text : "+" + text;
}

std::string dbfsText (double linear)
{
    const double db = toDbfs (linear);
    // Silence makes toDbfs return minus infinity, which is shown as the word silent; a linear 0.5
    // gives -6.0 dBFS.
    return std::isfinite (db) ? fixed (db, 1) + " dBFS" : "silent";
}

// What stands in a table's cell for a figure the standard gives no value.
const char* absenceCell (Absence why)
{
    switch (why)
    {
        case Absence::tooShort: return "too short";
        case Absence::silent: return "silent";
        case Absence::belowGate: return "below gate";
        case Absence::none: break;
    }
    // Reached for Absence::none and for any unlisted value, so a figure with neither a value nor a
    // reason still fills its cell.
    return "unmeasured";
}

const char* absenceMeaning (Absence why)
{
    switch (why)
    {
        case Absence::tooShort: return "too short: integrated loudness and max momentary need 400 ms, range and max short-term 3 s";
        case Absence::silent: return "silent: every sample is zero";
        case Absence::belowGate: return "below gate: nothing is left above the standard's -70 LUFS gate";
        case Absence::none: break;
    }
    return "";
}

std::string figureText (const LoudnessFigure& f, const char* unit)
{
    return f.has() ? fixed (f.value, 1) + " " + unit : absenceCell (f.why);
}

std::vector<LoudnessFigure> allOf (const LoudnessFigures& f)
{
    return { f.integrated, f.range, f.maxMomentary, f.maxShortTerm, f.truePeak };
}

// The output's row says when a matching gain is in every figure on it.
std::string outLabel (const FileReport& f)
{
    return f.match.applied ? "out " + signedFixed (f.match.gainDb, 1) + " dB" : "out";
}

// What a reader must know beside the figures: what reading the inputs found, the matching
// gain or why there is none, a true peak above full scale, and what the words in place of
// figures mean.
std::vector<std::string> notesOf (const FileReport& f)
{
    // Order matters to the reader: input warnings, input notes, matching, true peak, then
    // explanations of the absence words.
    std::vector<std::string> notes;
    for (const auto& w : f.inputWarnings)
        notes.push_back ("warning: " + w);
    notes.insert (notes.end(), f.inputNotes.begin(), f.inputNotes.end());

    if (f.match.applied)
        notes.push_back ("loudness matched: the output is scaled by " + signedFixed (f.match.gainDb, 2)
                         + " dB, and every out figure is after that gain");
    else if (f.match.asked)
        notes.push_back ("loudness not matched, the output is as rendered: " + f.match.reason);

    // Only a measured true peak above 0 dBTP adds this note; the last clause says whether the
    // excess was kept (float file) or clipped.
    if (f.loudnessOut.truePeak.has() && f.loudnessOut.truePeak.value > 0.0)
        notes.push_back ("warning: the output's true peak is " + signedFixed (f.loudnessOut.truePeak.value, 2) + " dBTP; "
                         + std::to_string (f.beyondFullScale) + " samples are beyond full scale"
                         + (f.floatOutput ? ", kept in the float file" : ", clipped in the file"));

    // Each explanation is added at most once, and only if some in or out figure of this file
    // carries that reason, so a report explains just the words it uses.
    for (const Absence why : { Absence::tooShort, Absence::silent, Absence::belowGate })
    {
        bool used = false;
        for (const auto* figures : { &f.loudnessIn, &f.loudnessOut })
            for (const auto& figure : allOf (*figures))
                used = used || figure.why == why;
        if (used)
            notes.push_back (absenceMeaning (why));
    }
    return notes;
}

std::string jsonNumber (double v, int decimals)
{
    // JSON has no infinity or NaN, so non-finite values such as the dBFS of silence become null.
    return std::isfinite (v) ? fixed (v, decimals) : "null";
}

std::string padLeft (const std::string& s, std::size_t width)
{
    // Never truncates: text longer than the width is returned whole and pushes later columns
    // right. padLeft of peak at width 12 gives eight spaces, then peak.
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
    // Zero and negative levels both give minus infinity rather than a NaN from the logarithm.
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
    r.loudnessIn = a.loudness.input().figures();
    r.loudnessOut = a.loudness.output().figures();
    r.beyondFullScale = a.output.beyondFullScale;
    // Both gain-reduction slots are filled even for mono input; the reports print only as many as
    // there are channels.
    for (int c = 0; c < 2; ++c)
    {
        r.reductionLargest[c] = a.reduction[c].largest;
        r.reductionAverage[c] = a.reduction[c].average();
        // Lamp frame counts become seconds: 24000 frames at 48000 Hz give 0.5 s, and a zero rate
        // gives 0 rather than a division by zero.
        r.lampSeconds[c] = a.rate > 0.0 ? static_cast<double> (a.lampFrames[c]) / a.rate : 0.0;
    }
}

std::string textReport (const std::vector<FileReport>& files, const std::string& presetName)
{
    std::string out;
    // Failed files are left out of the main body, counted here, and listed together at the end.
    int failed = 0;

    for (const auto& f : files)
    {
        if (! f.ok)
        {
            ++failed;
            continue;
        }

        out += terminalSafe (f.input) + " -> " + terminalSafe (f.output) + "\n";
        // Duration is frames over rate with two decimals, or 0 when the rate is unknown; paths and
        // the preset name pass through terminalSafe before printing.
        out += "  " + fixed (f.sampleRate, 0) + " Hz, " + channelsText (f.channels) + ", "
               + fixed (f.sampleRate > 0.0 ? static_cast<double> (f.frames) / f.sampleRate : 0.0, 2) + " s, " + f.format;
        if (! presetName.empty())
            out += ", settings \"" + terminalSafe (presetName) + "\"";
        out += "\n";

        // The label column is 16 wide and the figure columns 12, so the header and rows line up
        // whenever the cells fit.
        out += "  " + padRight ("", 16) + padLeft ("peak", 12) + padLeft ("RMS", 12) + padLeft ("true peak", 12) + "\n";
        out += "  " + padRight ("in", 16) + padLeft (dbfsText (f.peakIn), 12) + padLeft (dbfsText (f.rmsIn), 12)
               + padLeft (figureText (f.loudnessIn.truePeak, "dBTP"), 12) + "\n";
        out += "  " + padRight (outLabel (f), 16) + padLeft (dbfsText (f.peakOut), 12) + padLeft (dbfsText (f.rmsOut), 12)
               + padLeft (figureText (f.loudnessOut.truePeak, "dBTP"), 12) + "\n";

        out += "  " + padRight ("loudness", 16) + padLeft ("integrated", 15) + padLeft ("range", 15) + padLeft ("max momentary", 16)
               + padLeft ("max short-term", 16) + "\n";
        for (const bool isIn : { true, false })
        {
            const auto& l = isIn ? f.loudnessIn : f.loudnessOut;
            // The out row takes outLabel, so an applied matching gain shows in the row name, e.g.
            // out +2.5 dB.
            out += "  " + padRight (isIn ? std::string ("in") : outLabel (f), 16) + padLeft (figureText (l.integrated, "LUFS"), 15)
                   + padLeft (figureText (l.range, "LU"), 15) + padLeft (figureText (l.maxMomentary, "LUFS"), 16)
                   + padLeft (figureText (l.maxShortTerm, "LUFS"), 16) + "\n";
        }

        out += "  " + padRight ("gain reduction", 16) + padLeft ("largest", 12) + padLeft ("average", 12) + "\n";
        // One row per channel, so a mono file prints only the Left/Mid row.
        for (int c = 0; c < f.channels; ++c)
            out += "  " + padRight (std::string ("  ") + kChannelNames[c], 16) + padLeft (fixed (f.reductionLargest[c], 1) + " dB", 12)
                   + padLeft (fixed (f.reductionAverage[c], 1) + " dB", 12) + "\n";

        out += "  lamps at 0.5 or brighter: transformer " + fixed (f.lampSeconds[0], 2) + " s, tube "
               + fixed (f.lampSeconds[1], 2) + " s\n";
        // Counts what an integer format limited, reported apart from the true-peak note about
        // samples beyond full scale.
        if (f.clipped > 0)
            out += "  clipped: " + std::to_string (f.clipped) + " output samples were limited to full scale\n";
        if (f.nonFiniteIn > 0 || f.beyondLimitIn > 0)
            out += "  input samples: " + std::to_string (f.nonFiniteIn) + " not finite (rendered as silence), "
                   + std::to_string (f.beyondLimitIn) + " beyond +-1e6 (limited to +-1e6)\n";
        if (! f.plot.empty())
            out += "  plot: " + terminalSafe (f.plot) + "\n";
        for (const auto& note : notesOf (f))
            out += "  " + terminalSafe (note) + "\n";
        out += "\n";
    }

    if (failed > 0)
    {
        // For example, 2 of 5 failed, followed by each failed input and its error.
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
        // The switch is on the char while the control test uses the unsigned value, so bytes at
        // 0x80 and above are copied unchanged instead of being read as negative and escaped.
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

    // An empty preset name is written as null rather than as an empty string.
    std::string out = "{\n  \"preset\": " + (presetName.empty() ? std::string ("null") : str (presetName)) + ",\n  \"files\": [";
    int failed = 0;

    for (std::size_t i = 0; i < files.size(); ++i)
    {
        const auto& f = files[i];
        // The comma goes before every element after the first, so no trailing comma is left.
        out += i == 0 ? "\n" : ",\n";
        out += "    {\n      \"input\": " + str (f.input) + ",\n      \"output\": " + str (f.output) + ",\n";

        // A failed file carries only input, output, status and error, and its object closes here.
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
        // The sample rate and the counts are written as integers; levels go through toDbfs and
        // jsonNumber with three decimals.
        out += "      \"seconds\": " + jsonNumber (f.sampleRate > 0.0 ? static_cast<double> (f.frames) / f.sampleRate : 0.0, 6) + ",\n";
        out += "      \"peakInDbfs\": " + jsonNumber (toDbfs (f.peakIn), 3) + ",\n";
        out += "      \"rmsInDbfs\": " + jsonNumber (toDbfs (f.rmsIn), 3) + ",\n";
        out += "      \"peakOutDbfs\": " + jsonNumber (toDbfs (f.peakOut), 3) + ",\n";
        out += "      \"rmsOutDbfs\": " + jsonNumber (toDbfs (f.rmsOut), 3) + ",\n";
        for (const bool isIn : { true, false })
        {
            const auto& l = isIn ? f.loudnessIn : f.loudnessOut;
            const std::string side = isIn ? "In" : "Out";
            out += "      \"integrated" + side + "Lufs\": " + jsonNumber (l.integrated.value, 3) + ",\n";
            out += "      \"loudnessRange" + side + "Lu\": " + jsonNumber (l.range.value, 3) + ",\n";
            out += "      \"maxMomentary" + side + "Lufs\": " + jsonNumber (l.maxMomentary.value, 3) + ",\n";
            out += "      \"maxShortTerm" + side + "Lufs\": " + jsonNumber (l.maxShortTerm.value, 3) + ",\n";
            out += "      \"truePeak" + side + "Dbtp\": " + jsonNumber (l.truePeak.value, 3) + ",\n";
        }
        // The gain is null unless it was applied, so a match that was asked for but not made shows
        // only in the notes.
        out += "      \"matchGainDb\": " + (f.match.applied ? jsonNumber (f.match.gainDb, 3) : std::string ("null")) + ",\n";
        out += "      \"samplesBeyondFullScale\": " + std::to_string (f.beyondFullScale) + ",\n";
        out += "      \"gainReduction\": [";
        // Elements are separated the same way as files; a channel count of zero leaves an empty
        // array.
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
        out += "      \"plot\": " + (f.plot.empty() ? std::string ("null") : str (f.plot)) + ",\n";
        out += "      \"notes\": [";
        const auto notes = notesOf (f);
        for (std::size_t n = 0; n < notes.size(); ++n)
            out += (n == 0 ? "" : ", ") + str (notes[n]);
        out += "]\n    }";
    }

    // With no files the array closes right after its opening bracket, giving []; otherwise it
    // closes on its own line.
    out += files.empty() ? "],\n" : "\n  ],\n";
    // Counts only the entries whose ok is false, matching the text report's tally.
    out += "  \"failed\": " + std::to_string (failed) + "\n}\n";
    return out;
}

} // namespace orlo::render
