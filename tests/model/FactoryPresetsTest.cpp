/*
 * These tests check the factory preset list against expectations written here: the groups and
 * names in menu order, a valid stored value for every parameter, and chosen values that match
 * stored positions computed by the curve formulas in this file. They also check the engage
 * switches, the compressor mode and the left/right channel patterns, and that two first calls made
 * at once return the same list object. preset looks a preset up by name for the value checks.
 */
#include "model/FactoryPresets.h"
#include "model/Registry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <utility>

namespace orlo
{
namespace
{

// The curves written out from their definitions, independently of the model's code.
double storedForHz (double hz) { return 0.02 + 0.98 * std::log (hz / 20.0) / std::log (25.0); }
// Output gain maps linearly from -20 to +20 dB onto 0 to 1; -1 dB gives 0.475 and -4 dB gives 0.4.
double storedForOutputDb (double db) { return (db + 20.0) / 40.0; }

// A missing name adds a non-fatal failure and returns the first preset, so the caller still gets a
// valid reference and the test keeps going.
const FactoryPreset& preset (const std::string& name)
{
    for (const auto& p : factoryPresets())
        if (name == p.name)
            return p;
    ADD_FAILURE() << "no preset " << name;
    return factoryPresets().front();
}

TEST (FactoryPresets, SixteenInFiveGroupsInMenuOrder)
{
    const std::pair<const char*, const char*> expected[] = {
        { "Mix bus", "Gentle Glue" },
        { "Mix bus", "Warm Mix Bus" },
        { "Mix bus", "Open Glue (Modern)" },
        { "Mix bus", "Iron Bus" },
        { "Drums and parallel", "Drum Bus Punch" },
        { "Drums and parallel", "Parallel Smash" },
        { "Drums and parallel", "Room Squash" },
        { "Colour", "Tube Glow" },
        { "Colour", "Transformer Weight" },
        { "Colour", "Bass Depth" },
        { "Colour", "Full Iron and Valves" },
        { "Master and width", "Master Polish" },
        { "Master and width", "Wide and Airy" },
        { "Master and width", "Mid/Side Control" },
        { "Master and width", "Loudness Push" },
        { "Voice and sources", "Smooth Vocal Bus" },
    };

    const auto& list = factoryPresets();
    // The count is checked first so the loop can index expected safely.
    ASSERT_EQ (list.size(), std::size (expected));
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        EXPECT_STREQ (list[i].group, expected[i].first) << i;
        EXPECT_STREQ (list[i].name, expected[i].second) << i;
    }
    // Repeated calls must return the same list object.
    EXPECT_EQ (&factoryPresets(), &list);
}

TEST (FactoryPresets, EveryValueIsAValidStoredValue)
{
    for (const auto& p : factoryPresets())
        for (int i = 0; i < kNumParams; ++i)
        {
            const auto& d = registry()[static_cast<std::size_t> (i)];
            // Every parameter of every preset must hold a stored value its definition accepts.
            EXPECT_TRUE (isValidStored (d, p.values[i])) << p.name << " " << d.id << " " << p.values[i];
        }
}

TEST (FactoryPresets, ListedValuesFollowTheCurves)
{
    struct Case { const char* name; P param; double expected; };
    // The frequency curve runs from 0.02 at 20 Hz to 1.0 at 500 Hz on a log scale; 80 Hz gives
    // 0.02 + 0.98 * ln 4 / ln 25, about 0.442.
    const Case cases[] = {
        { "Open Glue (Modern)", P::scLowCut, storedForHz (80.0) },
        { "Drum Bus Punch", P::scLowCut, storedForHz (100.0) },
        { "Parallel Smash", P::scLowCut, storedForHz (120.0) },
        { "Bass Depth", P::monoBass, storedForHz (120.0) },
        { "Master Polish", P::monoBass, storedForHz (90.0) },
        { "Smooth Vocal Bus", P::scLowCut, storedForHz (150.0) },
        { "Smooth Vocal Bus", P::monoBass, 0.0 },
        { "Iron Bus", P::outGain_L, storedForOutputDb (-1.0) },
        { "Iron Bus", P::outGain_R, storedForOutputDb (-1.0) },
        { "Parallel Smash", P::outGain_R, storedForOutputDb (-2.0) },
        { "Full Iron and Valves", P::outGain_L, storedForOutputDb (-3.0) },
        { "Loudness Push", P::outGain_R, storedForOutputDb (-4.0) },
        { "Loudness Push", P::inGain_L, 0.8 }, // +4 dB sits on an anchor of the Input Gain curve
        { "Loudness Push", P::inGain_R, 0.8 },
        { "Gentle Glue", P::timeConst_R, 2.0 },
        { "Parallel Smash", P::timeConst_L, 0.0 },
        { "Warm Mix Bus", P::knee, 0.65 },
        { "Master Polish", P::width, 0.55 },
        { "Bass Depth", P::tubeStages, 0.0 },
        { "Mid/Side Control", P::compAmount_L, 0.3 },
        { "Mid/Side Control", P::compAmount_R, 0.1 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (preset (c.name).values[c.param], c.expected) << c.name << " " << def (c.param).id;

    // Unlisted parameters keep their defaults.
    const auto defaults = ParameterSet::defaults();
    const auto& glue = preset ("Gentle Glue").values;
    for (P p : { P::inGain_L, P::knee, P::compMode, P::width, P::headroom, P::dcThresh_R, P::compressorOn })
        EXPECT_EQ (glue[p], defaults[p]) << def (p).id;
}

TEST (FactoryPresets, EngagementModeAndChannelPatterns)
{
    const std::set<std::string> compressorOff = { "Transformer Weight", "Bass Depth", "Wide and Airy" };
    const std::set<std::string> modern = { "Open Glue (Modern)", "Master Polish", "Mid/Side Control" };

    for (const auto& p : factoryPresets())
    {
        SCOPED_TRACE (p.name);
        // Only this preset turns linking off, turns mid/side on, and differs between its channels.
        const bool midSide = std::string (p.name) == "Mid/Side Control";

        EXPECT_EQ (p.values[P::saturatorOn], 1.0);
        EXPECT_EQ (p.values[P::compressorOn], compressorOff.count (p.name) ? 0.0 : 1.0);
        EXPECT_EQ (p.values[P::compMode], modern.count (p.name) ? 1.0 : 0.0);
        EXPECT_EQ (p.values[P::linkControls], midSide ? 0.0 : 1.0);
        EXPECT_EQ (p.values[P::msMode], midSide ? 1.0 : 0.0);

        bool twinsDiffer = false;
        for (P left : { P::inGain_L, P::compAmount_L, P::timeConst_L, P::outGain_L, P::balance_L, P::dcThresh_L })
            twinsDiffer = twinsDiffer || p.values[left] != p.values[toIndex (left) + 1];
        EXPECT_EQ (twinsDiffer, midSide);
    }
}

TEST (FactoryPresets, ConcurrentFirstCallsShareOneList)
{
    // Both slots start null. Each thread makes a first call, and equal pointers show the two
    // threads share one list.
    const std::vector<FactoryPreset>* seen[2] = {};
    std::thread a ([&] { seen[0] = &factoryPresets(); });
    std::thread b ([&] { seen[1] = &factoryPresets(); });
    a.join();
    b.join();
    EXPECT_EQ (seen[0], seen[1]);
    EXPECT_EQ (seen[0]->size(), 16u);
}

} // namespace
} // namespace orlo
