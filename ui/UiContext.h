#pragma once

// What every panel control shares with the editor that owns it: the processor whose
// host parameters it edits, the image store it draws from, and the window scale by
// which design units become screen pixels.

class KorvaneProcessor;

namespace orlo::ui
{

class UiAssets;

struct UiContext
{
    KorvaneProcessor& processor;
    const UiAssets& assets;
    // Design units × scale = screen points; the editor keeps it current on resize.
    double scale = 1.0;
};

} // namespace orlo::ui
