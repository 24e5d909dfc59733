/*
 * Turns the argument list into Options. Each argument is either an input path or an option, looked
 * up by its long or short name in a fixed table that says whether it takes a value. A Parser, made
 * once for each parse, applies each option to the Options it refers to and rejects repeats and bad
 * values with a one-line message. Parsing stops at the first error. After the last argument the
 * options are checked as a whole, and usageText supplies the help screen.
 */
#include "tools/render/CommandLine.h"

#include <cstdlib>
#include <optional>

namespace orlo::render
{

namespace
{

// Upper bound for --jobs; wholeNumber's six-digit limit keeps its int from overflowing well before
// this check.
constexpr int kMaxJobs = 256;

enum class Takes
{
    nothing,
    value
};

struct OptionInfo
{
    const char* longName;
    const char* shortName; // nullptr when there is none
    Takes takes;
};

// findOption searches this table in order; no two entries share a name, so the first match is the
// only one.
const OptionInfo kOptions[] {
    { "--out", "-o", Takes::value },
    { "--out-dir", nullptr, Takes::value },
    { "--keep-latency", nullptr, Takes::nothing },
    { "--bits", nullptr, Takes::value },
    { "--match-loudness", nullptr, Takes::nothing },
    { "--preset", nullptr, Takes::value },
    { "--state", nullptr, Takes::value },
    { "--set", nullptr, Takes::value },
    { "--save-state", nullptr, Takes::value },
    { "--sidechain", nullptr, Takes::value },
    { "--jobs", "-j", Takes::value },
    { "--quiet", "-q", Takes::nothing },
    { "--json", nullptr, Takes::nothing },
    { "--plot", nullptr, Takes::value },
    { "--list-presets", nullptr, Takes::nothing },
    { "--list-params", nullptr, Takes::nothing },
    { "--help", "-h", Takes::nothing },
};

// Matches the whole argument exactly; short options are not bundled, so "-qj" is not found.
const OptionInfo* findOption (const std::string& name)
{
    for (const auto& option : kOptions)
        if (name == option.longName || (option.shortName != nullptr && name == option.shortName))
            return &option;
    return nullptr;
}

// Accepts only ASCII digits, at most six, so the largest value, 999999, fits an int; a sign, a
// space or empty text gives nullopt, and leading zeros pass ("008" gives 8).
std::optional<int> wholeNumber (const std::string& text)
{
    if (text.empty() || text.size() > 6)
        return std::nullopt;
    int v = 0;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

class Parser
{
public:
    explicit Parser (Options& o) : options (o) {}

    // Returns an empty string when the option was taken.
    std::string apply (const OptionInfo& option, const std::string& value)
    {
        // Dispatch goes by the long name, so -o and --out arrive here alike.
        const std::string name = option.longName;

        if (name == "--keep-latency") return flag (options.keepLatency, name);
        if (name == "--match-loudness") return flag (options.matchLoudness, name);
        if (name == "--quiet") return flag (options.quiet, name);
        if (name == "--json") return flag (options.json, name);
        if (name == "--list-presets") return flag (options.listPresets, name);
        if (name == "--list-params") return flag (options.listParams, name);
        if (name == "--help") return flag (options.help, name);

        // Messages for this option show -o, while the others show their long name.
        if (name == "--out") return once (options.outFile, "-o", value);
        if (name == "--out-dir") return once (options.outDir, name, value);
        if (name == "--preset") return once (options.preset, name, value);
        if (name == "--state") return once (options.stateFile, name, value);
        if (name == "--save-state") return once (options.saveState, name, value);
        if (name == "--sidechain") return once (options.sidechain, name, value);
        if (name == "--plot") return once (options.plot, name, value);

        if (name == "--bits")
        {
            // A separate flag tracks repeats; it is set before the value is checked, since any
            // error ends the parse.
            if (bitsGiven)
                return "--bits given twice";
            bitsGiven = true;
            if (value == "16") options.bits = BitDepth::int16;
            else if (value == "24") options.bits = BitDepth::int24;
            else if (value == "32f") options.bits = BitDepth::float32;
            else return "--bits " + value + ": use 16, 24 or 32f";
            return {};
        }

        if (name == "--jobs")
        {
            // jobs starts at 0 and only a value from 1 up is stored, so a nonzero value means
            // --jobs was already taken.
            if (options.jobs != 0)
                return "--jobs given twice";
            const auto n = wholeNumber (value);
            // "-j 0" and "-j 300" fail the range, "-j 4x" fails wholeNumber, and "-j 8" stores 8.
            if (! n || *n < 1 || *n > kMaxJobs)
                return "--jobs " + value + ": give a whole number from 1 to " + std::to_string (kMaxJobs);
            options.jobs = *n;
            return {};
        }

        if (name == "--set")
        {
            // Splits at the first '=', so the text may hold '=' itself: "a=b=c" gives id "a" and
            // text "b=c". An empty text is allowed but an empty id is not, and repeated ids are
            // all kept in order.
            const auto eq = value.find ('=');
            if (eq == std::string::npos || eq == 0)
                return "--set " + value + ": expected ID=TEXT, for example --set knee=\"18 dB\"";
            options.sets.emplace_back (value.substr (0, eq), value.substr (eq + 1));
            return {};
        }

        // Reached only for a table entry that has no branch above.
        return "unknown option " + name;
    }

private:
    // The name is unused, and a flag given twice is not an error.
    static std::string flag (bool& target, const std::string&)
    {
        target = true;
        return {};
    }

    // An empty target means "not yet given", which is why an empty value must be refused: storing
    // it would let the option be given again unnoticed.
    static std::string once (std::string& target, const std::string& shown, const std::string& value)
    {
        if (! target.empty())
            return shown + " given twice";
        if (value.empty())
            return shown + " needs a file name";
        target = value;
        return {};
    }

    Options& options;
    bool bitsGiven = false;
};

std::string checkCombination (const Options& o)
{
    // When help or a listing is asked for, none of the rules below are checked.
    if (o.help || o.listPresets || o.listParams)
        return {};

    if (! o.outFile.empty() && ! o.outDir.empty())
        return "give -o OUT or --out-dir DIR, not both";
    if (! o.preset.empty() && ! o.stateFile.empty())
        return "give --preset or --state, not both: a state sets every parameter";
    if (! o.outFile.empty() && o.inputs.size() > 1)
        return "-o takes one input; use --out-dir DIR for " + std::to_string (o.inputs.size()) + " inputs";
    if (! o.plot.empty() && o.inputs.size() > 1)
        return "--plot draws one file; give one input (or none for the demo)";
    // settingsOnly (no inputs, no outputs, --save-state given) is the one case allowed without an
    // output.
    if (o.outFile.empty() && o.outDir.empty() && ! o.settingsOnly())
        return "give -o OUT or --out-dir DIR";
    return {};
}

} // namespace

ParseOutcome parseCommandLine (const std::vector<std::string>& args)
{
    ParseOutcome result;
    Parser parser (result.options);
    bool optionsEnded = false;

    for (std::size_t i = 0; i < args.size(); ++i)
    {
        const std::string& arg = args[i];

        // A lone "-" and the empty string count as inputs, as does everything after "--".
        if (optionsEnded || arg.size() < 2 || arg[0] != '-')
        {
            result.options.inputs.push_back (arg);
            continue;
        }

        if (arg == "--")
        {
            optionsEnded = true;
            continue;
        }

        std::string name = arg;
        std::optional<std::string> inlineValue;
        // Only long options carry an inline value; "-o=x" is looked up whole and reported as
        // unknown.
        if (arg.rfind ("--", 0) == 0)
        {
            // The first '=' splits, so "--set=knee=3" gives name "--set" and value "knee=3".
            const auto eq = arg.find ('=');
            if (eq != std::string::npos)
            {
                name = arg.substr (0, eq);
                inlineValue = arg.substr (eq + 1);
            }
        }

        const OptionInfo* option = findOption (name);
        if (option == nullptr)
        {
            result.error = "unknown option " + name;
            return result;
        }

        std::string value;
        if (option->takes == Takes::value)
        {
            if (inlineValue)
                value = *inlineValue;
            else if (i + 1 < args.size())
                value = args[++i];
            else
            {
                result.error = name + " needs a value";
                return result;
            }
        }
        else if (inlineValue)
        {
            result.error = name + " takes no value";
            return result;
        }

        if (auto error = parser.apply (*option, value); ! error.empty())
        {
            result.error = error;
            return result;
        }
    }

    // Reached only when every argument was taken; ok is set only when the combination check finds
    // nothing.
    result.error = checkCombination (result.options);
    result.ok = result.error.empty();
    return result;
}

std::string usageText()
{
    return R"(Usage: korvane-render [IN...] (-o OUT | --out-dir DIR) [options]

Renders WAV, AIFF and FLAC files (mono or stereo) through Ildra's Korvane at their own
sample rate, exactly as the plug-in would. With no input the built-in demo loop is
rendered.

Output
  -o, --out OUT         the output file for one input; its name (.wav, .aiff, .flac)
                        picks the format
  --out-dir DIR         one output per input in DIR, under the input's name and format
  --bits 16|24|32f      output sample format (default: that of the input)
  --keep-latency        keep the plug-in's 64-sample delay instead of compensating it
  --match-loudness      scale each output by one gain to its input's integrated
                        loudness (the file is rendered twice), for a fair A/B
  --plot FILE.png       draw input and output levels, the gain reduction and the
                        short-term loudness

Settings (applied in this order)
  --preset NAME         a factory preset (any letter case), else a user preset by its
                        path under the preset folder without .korvane ("Mine/Bar Glue")
  --state FILE.korvane  a preset file or saved state
  --set ID=TEXT         one parameter as typed in the panel, e.g. --set knee="18 dB"
  --save-state FILE     write the settings used as a .korvane document
  --list-presets        print the factory and user presets
  --list-params         print every parameter id, its default and what it accepts

Other
  --sidechain FILE      key file for the external sidechain (same sample rate)
  -j, --jobs N          files rendered at once (default: one per core)
  -q, --quiet           no progress display
  --json                print the report as JSON
  -h, --help            this text

The report, for the input and the output of each file
  peak, RMS             the highest sample and the mean level, in dBFS
  true peak             the highest level between the samples (4x interpolated), dBTP
  integrated            the loudness of the whole file, gated as EBU R128 says, LUFS
  range                 how much the loudness moves: the spread of its 3 s values, LU
  max momentary         the loudest 400 ms, LUFS
  max short-term        the loudest 3 s, LUFS
  A word stands where the standard gives no figure ("too short", "silent", "below
  gate"); a true peak above 0 dBTP is a warning.

A fair A/B pair, the processed file as loud as the original:
  korvane-render mix.wav -o mix-glued.wav --preset "Gentle Glue" --match-loudness

Exit status: 0 when everything rendered, 2 when anything was refused or failed.
)";
}

} // namespace orlo::render
