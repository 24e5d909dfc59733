// Writes the state fuzzer's seed corpus into the directory given as the only
// argument: documents as the writer produces them, and near misses derived from
// them that each break or stretch one rule, so that the fuzzer starts next to
// every branch of the reader instead of having to discover the format.
//
// Regenerate after a format change with
//   cmake --build build/fuzz --target korvane_write_state_seeds
//   build/fuzz/fuzz/korvane_write_state_seeds fuzz/corpus/state

#include "model/FactoryPresets.h"
#include "model/StateDocument.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

namespace
{

using namespace orlo;

bool write (const std::string& dir, const std::string& name, const std::string& text)
{
    std::ofstream out (dir + "/" + name, std::ios::binary | std::ios::trunc);
    out.write (text.data(), static_cast<std::streamsize> (text.size()));
    if (! out)
    {
        std::fprintf (stderr, "cannot write %s/%s\n", dir.c_str(), name.c_str());
        return false;
    }
    return true;
}

// Replaces the first occurrence; a seed whose anchor is gone would silently be a
// copy of another, so a missing anchor is an error.
std::string replaced (std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find (from);
    if (at == std::string::npos)
    {
        std::fprintf (stderr, "anchor %s not found\n", from.c_str());
        std::exit (1);
    }
    return text.replace (at, from.size(), to);
}

const FactoryPreset& preset (const char* name)
{
    for (const auto& p : factoryPresets())
        if (std::string (name) == p.name)
            return p;
    std::fprintf (stderr, "no preset %s\n", name);
    std::exit (1);
}

std::string presetDocument (const char* name, double scale, bool harmonics)
{
    return serialiseState (preset (name).values, { name, scale, harmonics });
}

} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];

    const std::string defaults = serialiseState (ParameterSet::defaults(), StateMeta {});
    const std::string smash = presetDocument ("Parallel Smash", 1.25, true);

    // Documents at the reader's size limits, so that one mutation crosses each.
    std::string longName;
    for (int i = 0; i < 2048; ++i)
        longName += "\xC3\xA9"; // 4096 bytes, the most a string may hold
    std::string manyElements = "[0";
    for (int i = 1; i < 4097; ++i)
        manyElements += ",0";
    manyElements += "]";
    std::string manyMembers;
    for (int i = 0; i < 256 - kNumParams; ++i)
        manyMembers += ",\"u" + std::to_string (i) + "\":0";

    const std::pair<const char*, std::string> seeds[] = {
        // As written.
        { "defaults.json", defaults },
        { "preset-gentle-glue.json", presetDocument ("Gentle Glue", 0.5, false) },
        { "preset-mid-side-control.json", presetDocument ("Mid/Side Control", 0.75, false) },
        { "preset-parallel-smash.json", smash },
        { "name-escapes-and-utf8.json",
          serialiseState (preset ("Tube Glow").values, { "Tab\there \"quoted\" back\\slash \xC3\xA9t\xC3\xA9 \xF0\x9F\x8E\x9B", 3.0, false }) },

        // Accepted, with content the reader has to repair or count.
        { "newer-schema.json", replaced (replaced (defaults, "\"schema\":1", "\"schema\":2"), "\"meta\"", "\"later\":[1,{\"x\":null}],\"meta\"") },
        { "loose-content.json",
          replaced (replaced (replaced (replaced (replaced (smash, "\"knee\":0.29999999999999999", "\"knee\":1.0000005"),
                                                   "\"compMode\":0", "\"compMode\":true"),
                                         "\"timeConst_L\":0", "\"timeConst_L\":2.5"),
                               "\"inGain_L\":0.69999999999999996", "\"inGain_L\":0.1,\"foo\":\"bar\",\"inGain_L\":2E-1"),
                    "\"uiScale\":1.25", "\"uiScale\":7e0") },
        { "sparse-no-meta.json",
          "\r\n{ \"format\" : \"pellorin.korvane.state\",\n\t\"schema\" : 1.0e0,\n\t\"params\" : { \"knee\" : 1.1, \"air\" : -0.0, "
          "\"width\" : 0.25, \"msMode\" : 1 } }\n " },
        { "nesting-at-limit.json", replaced (defaults, "\"meta\"", "\"x\":[[[[[[[[[[[[[[[0]]]]]]]]]]]]]]],\"meta\"") },
        { "name-surrogates.json", replaced (defaults, "\"preset\":\"\"", "\"preset\":\"\\ud834\\udd1e \\u00e9\\u0009\\u007f\\/\"") },

        { "name-at-string-limit.json", replaced (defaults, "\"preset\":\"\"", "\"preset\":\"" + longName + "\"") },
        { "array-at-element-limit.json", replaced (defaults, "\"meta\"", "\"x\":" + manyElements + ",\"meta\"") },
        { "params-at-member-limit.json", replaced (defaults, "\"dcThresh_R\":0.5", "\"dcThresh_R\":0.5" + manyMembers) },

        // Rejected, each one rule away from accepted.
        { "schema-zero.json", replaced (defaults, "\"schema\":1", "\"schema\":0") },
        { "schema-fraction.json", replaced (defaults, "\"schema\":1", "\"schema\":1.5") },
        { "schema-string.json", replaced (defaults, "\"schema\":1", "\"schema\":\"1\"") },
        { "schema-too-large.json", replaced (defaults, "\"schema\":1", "\"schema\":1000001") },
        { "format-other.json", replaced (defaults, "korvane.state", "korvane.stat") },
        { "params-array.json", "{\"format\":\"pellorin.korvane.state\",\"schema\":1,\"params\":[]}" },
        { "trailing-text.json", defaults + "x" },
        { "second-root.json", defaults + defaults },
        { "trailing-comma.json", replaced (defaults, "false}}", "false,}}") },
        { "comment.json", "/* saved */" + defaults },
        { "single-quoted.json", replaced (defaults, "\"preset\":\"\"", "\"preset\":''") },
        { "truncated.json", defaults.substr (0, defaults.size() / 2) },
        { "lone-low-surrogate.json", replaced (defaults, "\"preset\":\"\"", "\"preset\":\"\\udc00\"") },
        { "raw-control-byte.json", replaced (defaults, "\"preset\":\"\"", "\"preset\":\"a\tb\"") },
        { "too-deep.json", replaced (defaults, "\"meta\"", "\"x\":[[[[[[[[[[[[[[[[0]]]]]]]]]]]]]]]],\"meta\"") },
    };

    for (const auto& [name, text] : seeds)
        if (! write (dir, name, text))
            return 1;
    return 0;
}
