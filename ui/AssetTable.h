#pragma once

// The twelve panel images: their files, pixel sizes and pivots. Plain data without JUCE,
// so that the artwork generator in tools/artwork draws to exactly the numbers the panel
// places, rotates and hit-tests with.

#include <array>

namespace orlo::ui
{

struct AssetSpec
{
    const char* name;      // key used by callers
    const char* file;      // source file under resources/
    int pixelWidth;        // whole image, margin included
    int pixelHeight;
    double nominalWidth;   // design units, for reference only: callers pass the width they want
    double nominalHeight;
    double pivotX;         // fractions of the whole image, margin included
    double pivotY;
    int margin;            // width of the fully transparent border in pixels
};

// Every image but the chassis (which has no alpha) keeps a 4-pixel fully transparent
// border, so that resampling never smears an edge pixel of the artwork into nothing.
inline constexpr std::array<AssetSpec, 12> kAssets { {
    { "chassis",     "chassis.png",     1536, 1024, 1920, 1280, 0.5,      0.5,      0 },
    { "knob",        "knob.png",         392,  392,  100,  100, 0.5,      0.5,      4 },
    { "lever",       "lever.png",        251,  470,   86,  163, 0.498109, 0.733054, 4 },
    { "button_off",  "button_off.png",   264,  264,   64,   64, 0.5,      0.5,      4 },
    { "button_on",   "button_on.png",    264,  264,   64,   64, 0.5,      0.5,      4 },
    { "led_off",     "led_off.png",      136,  136,   26,   26, 0.5,      0.5,      4 },
    { "led_on",      "led_on.png",       136,  136,   26,   26, 0.5,      0.5,      4 },
    { "toggle_down", "toggle_down.png",  257,  321,   73,   92, 0.500039, 0.499949, 4 },
    { "toggle_up",   "toggle_up.png",    257,  321,   73,   92, 0.500039, 0.499949, 4 },
    { "screw",       "screw.png",         72,   72,   16,   16, 0.5,      0.5,      4 },
    { "meter",       "meter.png",       1536,  505,  560,  182, 0.5,      0.5,      4 },
    { "needle",      "needle.png",        64,  676,   49,  589, 0.492669, 0.953433, 4 },
} };

// Larger drawings of the parts that a window at 300 % (or 150 % on a double-density
// display) would otherwise magnify by more than a quarter: the same picture at `factor`
// times the pixel size, margin included, so pivots and placement stay the same.
struct DetailSpec
{
    const char* name; // the asset it sharpens
    const char* file;
    int factor;
};

inline constexpr std::array<DetailSpec, 3> kDetails { {
    { "chassis", "chassis_3x.png", 3 },
    { "screw",   "screw_2x.png",   2 },
    { "needle",  "needle_2x.png",  2 },
} };

} // namespace orlo::ui
