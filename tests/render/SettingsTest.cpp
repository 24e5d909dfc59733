/*
 * Tests resolveSettings, which builds a parameter set from a factory or user preset name, a saved
 * state document and a list of --set id=text pairs. It returns ok with values, metadata and notes,
 * or an error naming the argument at fault. The cases cover name matching, how typed values are
 * read per control, the order sets apply in, and what is noted when a value is limited or a
 * document is incomplete. They also cover how user presets in a folder are found, refused and
 * listed.
 */
#include "tools/render/Settings.h"
#include "tools/render/PresetLookup.h"

#include "model/FactoryPresets.h"
#include "model/StateDocument.h"
#include "tests/render/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace
{

using namespace orlo;
using orlo::render::resolveSettings;
using orlo::render::SettingsRequest;

// A request carrying only sets, so the settings start from the defaults.
SettingsRequest withSets (std::vector<std::pair<std::string, std::string>> sets)
{
    SettingsRequest r;
    r.sets = std::move (sets);
    return r;
}

TEST (RenderSettings, FactoryPresetsMatchIgnoringCase)
{
    // Names match without regard to case, and the stored name takes the factory spelling.
    for (const char* name : { "Gentle Glue", "gentle glue", "GENTLE GLUE" })
    {
        SettingsRequest r;
        r.preset = name;
        const auto s = resolveSettings (r);
        ASSERT_TRUE (s.ok) << s.error;
        EXPECT_EQ (s.settings.values, factoryPresets().front().values);
        EXPECT_EQ (s.settings.meta.presetName, "Gentle Glue");
    }

    SettingsRequest r;
    // A doubled space is not folded away: the name fails, and the error quotes the argument as
    // given.
    r.preset = "Gentle  Glue";
    const auto s = resolveSettings (r);
    EXPECT_FALSE (s.ok);
    EXPECT_NE (s.error.find ("--preset \"Gentle  Glue\""), std::string::npos) << s.error;
}

// The texts are read as the panel reads typed values; the stored values are worked
// out here from the control ranges.
TEST (RenderSettings, SetTextsAreReadAsThePanelReadsThem)
{
    struct Case
    {
        const char* id;
        const char* text;
        P param;
        double stored;
    };
    // The monoBass control runs on a log scale from 0.02 at 20 Hz to 1.0 at 20 × 25 = 500 Hz, with
    // 0.0 for off; 120 Hz gives 0.02 + 0.98 × ln 6 / ln 25 ≈ 0.5655.
    const double hz120 = 0.02 + 0.98 * std::log (120.0 / 20.0) / std::log (25.0);

    // Output gain stores (dB + 20) / 40, so -3 dB gives 17 / 40 = 0.425 and +25 is held at 1.0.
    // Knee stores dB / 24 and amounts store tenths, as 18 dB → 0.75 and 6.2 → 0.62 show.
    const Case cases[] {
        { "outGain_L", "-3 dB", P::outGain_L, (20.0 - 3.0) / 40.0 },
        { "outGain_L", "\xE2\x88\x92" "3,0 dB", P::outGain_L, (20.0 - 3.0) / 40.0 }, // true minus, decimal comma
        { "outGain_R", "+25", P::outGain_R, 1.0 },                                 // limited to the range
        { "monoBass", "120 Hz", P::monoBass, hz120 },
        { "monoBass", "off", P::monoBass, 0.0 },
        { "compMode", "Modern", P::compMode, 1.0 },
        { "timeConst_L", "3", P::timeConst_L, 2.0 },                               // lever position 3
        { "inGain_R", "MUTE", P::inGain_R, 0.0 },
        { "width", "100%", P::width, 0.5 },
        { "knee", "18 dB", P::knee, 0.75 },
        { "compAmount_R", "6.2", P::compAmount_R, 0.62 },
        { "dcThresh_L", "cal", P::dcThresh_L, 0.5 },
    };

    for (const auto& c : cases)
    {
        const auto s = resolveSettings (withSets ({ { c.id, c.text } }));
        ASSERT_TRUE (s.ok) << c.id << " " << c.text << ": " << s.error;
        // Every other parameter must still hold its default, so a set changes only its own
        // parameter.
        auto expected = ParameterSet::defaults();
        expected[c.param] = c.stored;
        for (int i = 0; i < kNumParams; ++i)
            EXPECT_NEAR (s.settings.values[i], expected[i], 1e-12) << c.id << " " << c.text << " at " << registry()[static_cast<std::size_t> (i)].id;
    }
}

TEST (RenderSettings, RefusesUnreadableSetsNamingTheParameter)
{
    struct Case
    {
        const char* id;
        const char* text;
        std::vector<const char*> mentions;
    };

    // Each refusal must name the parameter by id, and where listed by display name and the quoted
    // text; an unknown id points to --list-params, and a case slip gets a suggestion.
    const Case cases[] {
        { "knee", "soft", { "--set knee=soft", "Knee", "\"soft\"" } },
        { "compMode", "maybe", { "compMode", "Compressor Mode" } },
        { "inGain_L", "-6,5", { "inGain_L", "Input Gain (Left/Mid)" } }, // Input Gain takes no decimal comma
        { "outGain_L", "6db db", { "outGain_L" } },
        { "knee", "", { "knee" } },
        { "kne", "12 dB", { "\"kne\"", "--list-params" } },
        { "InGain_L", "0", { "did you mean inGain_L" } },
    };

    for (const auto& c : cases)
    {
        const auto s = resolveSettings (withSets ({ { c.id, c.text } }));
        EXPECT_FALSE (s.ok) << c.id << "=" << c.text;
        for (const char* m : c.mentions)
            EXPECT_NE (s.error.find (m), std::string::npos) << s.error;
    }
}

TEST (RenderSettings, SetsApplyInOrderOnTopOfThePreset)
{
    SettingsRequest r;
    r.preset = "Gentle Glue";
    // compAmount_L is set twice and the later 7 wins, giving 0.7; knee 6 dB gives 6 / 24 = 0.25.
    r.sets = { { "compAmount_L", "5" }, { "knee", "6 dB" }, { "compAmount_L", "7" } };
    const auto s = resolveSettings (r);
    ASSERT_TRUE (s.ok) << s.error;

    auto expected = factoryPresets().front().values;
    expected[P::compAmount_L] = 0.7;
    expected[P::knee] = 0.25;
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_NEAR (s.settings.values[i], expected[i], 1e-12) << registry()[static_cast<std::size_t> (i)].id;
}

TEST (RenderSettings, StateDocumentsLoadWithTheirName)
{
    orlo::testing::TempDir dir;
    auto values = ParameterSet::defaults();
    values[P::knee] = 0.9;
    values[P::saturatorOn] = 1.0;
    StateMeta meta;
    meta.presetName = "Mine";
    // A document written by serialiseState, carrying a preset name of its own.
    dir.write ("mine.korvane", serialiseState (values, meta));

    SettingsRequest r;
    r.stateFile = dir / "mine.korvane";
    // The set is applied on top of the loaded document.
    r.sets = { { "air", "0.5" } };
    const auto s = resolveSettings (r);
    ASSERT_TRUE (s.ok) << s.error;
    values[P::air] = 0.5;
    EXPECT_EQ (s.settings.values, values);
    EXPECT_EQ (s.settings.meta.presetName, "Mine");
    // A complete document produces no notes.
    EXPECT_TRUE (s.settings.notes.empty());
}

TEST (RenderSettings, StateDocumentProblems)
{
    orlo::testing::TempDir dir;
    dir.write ("text.korvane", "hello");
    // Valid JSON with one known value, one unknown key, one non-number value, and every other
    // parameter absent.
    dir.write ("odd.korvane", R"({"format":"pellorin.korvane.state","schema":1,"params":{"knee":0.25,"foo":1,"tone":"x"}})");

    SettingsRequest missing;
    missing.stateFile = dir / "absent.korvane";
    // An absent file fails, with its name in the error.
    auto s = resolveSettings (missing);
    EXPECT_FALSE (s.ok);
    EXPECT_NE (s.error.find ("absent.korvane"), std::string::npos) << s.error;

    SettingsRequest text;
    text.stateFile = dir / "text.korvane";
    s = resolveSettings (text);
    EXPECT_FALSE (s.ok);
    EXPECT_NE (s.error.find ("not valid JSON at byte 0"), std::string::npos) << s.error;

    // Accepted, with what it lacked or did not know told as notes.
    SettingsRequest odd;
    odd.stateFile = dir / "odd.korvane";
    s = resolveSettings (odd);
    ASSERT_TRUE (s.ok) << s.error;
    EXPECT_EQ (s.settings.values[P::knee], 0.25);
    // Notes come in a fixed order: unknown keys, unusable values, then missing parameters.
    ASSERT_EQ (s.settings.notes.size(), 3u);
    EXPECT_NE (s.settings.notes[0].find ("1 unknown"), std::string::npos) << s.settings.notes[0];
    EXPECT_NE (s.settings.notes[1].find ("unusable values, which took their defaults: tone"), std::string::npos) << s.settings.notes[1];
    EXPECT_NE (s.settings.notes[2].find ("missing parameters, which took their defaults: inGain_L, inGain_R,"), std::string::npos)
        << s.settings.notes[2];
    // knee was present, so it is not listed as missing.
    EXPECT_EQ (s.settings.notes[2].find ("knee"), std::string::npos) << s.settings.notes[2];
}

// A value beyond its parameter's range is limited to it, and the note says so with the
// range; a value within it, or one that only rounds to an end, gets no note.
TEST (RenderSettings, SetValuesLimitedToTheirRangeAreNamed)
{
    struct Case
    {
        const char* id;
        const char* text;
        const char* note; // nullptr: none
    };
    // Knee runs from 0 to 24 dB, so 30 dB is held at 24.0 and -3 at 0.0; on/off and in-range
    // values add no note.
    const Case cases[] {
        { "knee", "30 dB", "Knee goes from 0.0 dB to 24.0 dB; took 24.0 dB" },
        { "knee", "-3", "took 0.0 dB" },
        { "knee", "24 dB", nullptr },
        { "knee", "24.04", nullptr }, // shows as the end
        { "outGain_L", "\xE2\x88\x92" "25,5 dB", "goes from -20.0 dB to +20.0 dB; took -20.0 dB" },
        { "timeConst_L", "9", "goes from 1 to 6; took 6" },
        { "headroom", "40", "Headroom goes from 4.0 dB to 28.0 dB; took 28.0 dB" },
        { "width", "900%", "took 199.5%" },
        { "calibration", "0.5", nullptr },
        { "compressorOn", "On", nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + "=" + c.text);
        const auto s = resolveSettings (withSets ({ { c.id, c.text } }));
        ASSERT_TRUE (s.ok) << s.error;
        if (c.note == nullptr)
        {
            EXPECT_TRUE (s.settings.notes.empty()) << s.settings.notes.front();
        }
        else
        {
            ASSERT_EQ (s.settings.notes.size(), 1u);
            EXPECT_NE (s.settings.notes[0].find (c.note), std::string::npos) << s.settings.notes[0];
            // The note also names the set argument that caused it.
            EXPECT_NE (s.settings.notes[0].find (std::string ("--set ") + c.id + "="), std::string::npos) << s.settings.notes[0];
        }
    }
}

// The user's presets as a user leaves them: one in a subfolder, one saved under a
// factory preset's name.
struct UserPresets : ::testing::Test
{
    // Writes a preset in a subfolder, one whose name matches a factory preset ignoring case, and
    // one that is not JSON; both valid files store a ui scale and a preset name of their own.
    void SetUp() override
    {
        std::filesystem::create_directories (dir / "Mine");
        mine[P::knee] = 0.9;
        StateMeta meta;
        meta.uiScale = 2.0;
        meta.presetName = "Stored name";
        dir.write ("Mine/Bar Glue.korvane", serialiseState (mine, meta));
        dir.write ("Gentle Glue.korvane", serialiseState (mine, meta));
        dir.write ("Mine/Broken.korvane", "hello");
    }

    // Points the lookup at the fixture's folder.
    SettingsRequest request (const std::string& preset) const
    {
        SettingsRequest r;
        r.preset = preset;
        r.userPresetFolder = dir.path();
        return r;
    }

    orlo::testing::TempDir dir;
    ParameterSet mine = ParameterSet::defaults();
};

TEST_F (UserPresets, AreFoundByPathAfterTheFactoryOnes)
{
    // A user preset is named by its path relative to the folder, without the .korvane extension.
    auto s = resolveSettings (request ("Mine/Bar Glue"));
    ASSERT_TRUE (s.ok) << s.error;
    EXPECT_EQ (s.settings.values, mine);
    // The name reported is the lookup path, not the name stored inside the file.
    EXPECT_EQ (s.settings.meta.presetName, "Mine/Bar Glue");
    EXPECT_EQ (s.settings.meta.uiScale, StateMeta().uiScale) << "a preset carries values only";
    EXPECT_TRUE (s.settings.notes.empty());

    // Factory presets are tried first, so the user file with the same name is passed over, with a
    // note saying so.
    s = resolveSettings (request ("gentle glue"));
    ASSERT_TRUE (s.ok) << s.error;
    EXPECT_EQ (s.settings.values, factoryPresets().front().values);
    ASSERT_EQ (s.settings.notes.size(), 1u);
    EXPECT_NE (s.settings.notes[0].find ("Gentle Glue.korvane is hidden by the factory preset"), std::string::npos)
        << s.settings.notes[0];
}

TEST_F (UserPresets, RefusalsNameTheArgument)
{
    struct Case
    {
        const char* name;
        const char* error;
    };
    // The whole error text is compared, so its wording is part of what is tested.
    const Case cases[] = {
        { "../Mine/Bar Glue", "--preset \"../Mine/Bar Glue\": names holding \"..\" are refused" },
        { "Mine/../Gentle Glue", "--preset \"Mine/../Gentle Glue\": names holding \"..\" are refused" },
        { "/etc/passwd", "--preset \"/etc/passwd\": names starting with \"/\" are refused" },
        { "Mine/Nothing", "--preset \"Mine/Nothing\": no factory or user preset has that name (see --list-presets)" },
        { "Mine/Broken", "--preset \"Mine/Broken\": not valid JSON at byte 0" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto s = resolveSettings (request (c.name));
        EXPECT_FALSE (s.ok);
        EXPECT_EQ (s.error, c.error);
    }
}

TEST_F (UserPresets, ListingShowsThemAndWhatFactoryNamesHide)
{
    // Each user preset is listed by its path, the one a factory name hides is marked, and an
    // unreadable file is still listed.
    EXPECT_EQ (orlo::render::userPresetListing (dir.path()),
               "User presets (" + dir.path() + ")\n"
               "  Mine/Bar Glue\n"
               "  Mine/Broken\n"
               "  Gentle Glue  (hidden by the factory preset of that name)\n");

    orlo::testing::TempDir empty;
    // A folder that does not exist lists as none instead of failing.
    EXPECT_EQ (orlo::render::userPresetListing (empty / "absent"), "User presets (" + (empty / "absent") + ")\n  none\n");
}

} // namespace
