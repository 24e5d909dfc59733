/*
 * Picks a part's renderer by comparing the asset's name against fixed names. Paired names share
 * one renderer with an on or off flag. An unknown name gives an empty Picture.
 */
#include "Parts.h"

#include <string>

namespace art
{

Picture renderAsset (const orlo::ui::AssetSpec& spec, int factor)
{
    const std::string name = spec.name;
    // Only chassis, screw and needle accept an enlargement factor. Any other name with a factor
    // other than 1 returns an empty Picture with width and height 0.
    if (factor != 1 && name != "chassis" && name != "screw" && name != "needle")
        return {};
    if (name == "chassis")     return renderChassis (spec, factor);
    if (name == "knob")        return renderKnob (spec);
    if (name == "lever")       return renderLever (spec);
    if (name == "button_off")  return renderButton (spec, false);
    if (name == "button_on")   return renderButton (spec, true);
    if (name == "led_off")     return renderLed (spec, false);
    if (name == "led_on")      return renderLed (spec, true);
    if (name == "toggle_down") return renderToggle (spec, false);
    if (name == "toggle_up")   return renderToggle (spec, true);
    if (name == "screw")       return renderScrew (spec, factor);
    if (name == "meter")       return renderMeter (spec);
    if (name == "needle")      return renderNeedle (spec, factor);
    return {};
}

} // namespace art
