#pragma once

#include "Canvas.h"

#include "ui/AssetTable.h"

namespace art
{

// Renders one asset of the table at its pixel size times factor (1 for the table's own
// size, a detail's factor for its larger picture); margins are left to the caller.
Picture renderAsset (const orlo::ui::AssetSpec& spec, int factor = 1);

// The point of the picture the panel turns the part about (pixels, margin included).
inline V2 pivotOf (const orlo::ui::AssetSpec& spec)
{
    return { spec.pivotX * spec.pixelWidth, spec.pivotY * spec.pixelHeight };
}

//==============================================================================
// Shared by the part renderers.

// Anti-aliased coverage of a signed distance (pixels) on top of the supersampling.
inline double fill (double sd) { return clamp01 (0.5 - sd * 3.0); }

// Soft coverage for shadows: a blurred edge of the given radius.
inline double soft (double sd, double blur) { return 1.0 - smoothstep (-blur, blur, sd); }

inline const Rgb kBlack { 0, 0, 0 };

Picture renderChassis (const orlo::ui::AssetSpec&, int factor);
Picture renderKnob (const orlo::ui::AssetSpec&);
Picture renderLever (const orlo::ui::AssetSpec&);
Picture renderButton (const orlo::ui::AssetSpec&, bool lit);
Picture renderLed (const orlo::ui::AssetSpec&, bool lit);
Picture renderToggle (const orlo::ui::AssetSpec&, bool up);
Picture renderScrew (const orlo::ui::AssetSpec&, int factor);
Picture renderMeter (const orlo::ui::AssetSpec&);
Picture renderNeedle (const orlo::ui::AssetSpec&, int factor);

} // namespace art
