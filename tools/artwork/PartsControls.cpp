// The turned and moving hardware: knob, lever on its base, bat-handle toggle, screw.

#include "Parts.h"

namespace art
{

namespace
{

V2 centreOf (const orlo::ui::AssetSpec& spec)
{
    return { spec.pixelWidth * 0.5, spec.pixelHeight * 0.5 };
}

// Concentric turning marks: rings of varying brightness with a slow drift around the
// circle, roughly in [-1, 1]. No seam, because nothing depends on the angle's value.
double turnedGrain (V2 d, double r, std::uint32_t seed)
{
    const double rings = 0.6 * valueNoise (r / 0.9, 0.5, seed) + 0.3 * valueNoise (r / 0.42, 3.5, seed + 1);
    const double drift = 0.5 + 0.5 * valueNoise (d.x / 40.0, d.y / 40.0, seed + 2);
    return rings * (0.6 + 0.4 * drift) + 0.15 * valueNoise (d.x / 1.3, d.y / 1.3, seed + 3);
}

} // namespace

//==============================================================================
// A machined knob seen from above: a dark anodised top with turning marks, a polished
// chamfer, and a fluted black skirt standing on the panel.

Picture renderKnob (const orlo::ui::AssetSpec& spec)
{
    const V2 c = centreOf (spec);
    const double art = spec.pixelWidth * 0.5 - spec.margin; // 192
    const double rBody = art - 5.0;
    const double rSkirtIn = rBody - 36.0;
    const double rTop = rSkirtIn - 13.0;
    const double rKnurl = rSkirtIn + 17.0;
    const int flutes = 36;
    const int knurls = 96;

    const Rgb skirtBlack = hex (0x17191e);
    const Rgb topMetal = hex (0x33373f);
    const Rgb silver = hex (0xd8dce2);

    return renderPicture (spec.pixelWidth, spec.pixelHeight, true, 5, [=] (V2 p)
    {
        Px out;
        const V2 d = p - c;
        const double r = length (d);
        const V2 u = r > 1e-9 ? d * (1.0 / r) : V2 { 0, -1 };
        const V2 t { -u.y, u.x };

        // The knob's own shadow on the panel, short and soft, kept inside the artwork.
        const double rs = length (p - (c + V2 { 2.5, 3.5 }));
        const double shadow = 0.7 * soft (rs - rBody, 3.5) * (1.0 - smoothstep (art - 3.0, art - 0.2, r));
        paint (out, kBlack, shadow);

        const double body = fill (r - rBody);
        if (body <= 0)
            return out;

        Rgb colour;
        if (r > rKnurl)
        {
            // The grip: a diamond knurl cut into the lower skirt, two crossing families of
            // ridges whose faces turn to the light one by one.
            const double along = (std::atan2 (d.y, d.x) / (2 * kPi) + 0.5) * knurls;
            const double rise = (r - rKnurl) / 5.0;
            const double f1 = (along + rise) - std::floor (along + rise);
            const double f2 = (along - rise) - std::floor (along - rise);
            const double t1 = std::sin (2 * kPi * f1), t2 = std::sin (2 * kPi * f2);
            const double s = mix (1.2, 2.6, smoothstep (rKnurl, rBody, r));
            const V3 n = normalise ({ u.x * (s + 0.45 * (t1 - t2)) + t.x * 0.7 * (t1 + t2),
                                      u.y * (s + 0.45 * (t1 - t2)) + t.y * 0.7 * (t1 + t2), 1.0 });
            colour = dielectric (n, skirtBlack, 0.6, 36.0);
            const double valleys = 1.0 - 0.3 * (std::pow (std::abs (std::cos (kPi * f1)), 8.0) + std::pow (std::abs (std::cos (kPi * f2)), 8.0));
            const double foot = 1.0 - 0.55 * smoothstep (rBody - 8.0, rBody, r);
            const double step = 1.0 - 0.5 * (1.0 - smoothstep (0.0, 2.0, r - rKnurl));
            colour = colour * (valleys * foot * step);
        }
        else if (r > rSkirtIn)
        {
            // The side wall: steeper towards the foot, fluted.
            const double s = mix (0.5, 2.6, smoothstep (rSkirtIn, rBody, r));
            const double phase = (std::atan2 (d.y, d.x) / (2 * kPi) + 0.5) * flutes;
            const double f = phase - std::floor (phase);
            const double tilt = 0.85 * std::sin (2 * kPi * f);
            const V3 n = normalise ({ u.x * s + t.x * tilt, u.y * s + t.y * tilt, 1.0 });
            colour = dielectric (n, skirtBlack * (1.0 + 0.15 * hashUnit (static_cast<int> (phase), 0, 11)), 0.55, 30.0);
            // The groove bottoms and the foot see less of the room.
            const double groove = 1.0 - 0.35 * std::pow (std::abs (std::cos (kPi * f)), 6.0);
            const double foot = 1.0 - 0.55 * smoothstep (rBody - 8.0, rBody, r);
            colour = colour * (groove * foot);
        }
        else if (r > rTop)
        {
            // The polished chamfer, rounded into the flats on both sides.
            const double x = (r - rTop) / (rSkirtIn - rTop);
            const double s = 0.35 + 1.1 * std::sin (kPi * x);
            const double g = turnedGrain (d, r, 21);
            const V3 n = normalise ({ u.x * s + t.x * 0.02 * g, u.y * s + t.y * 0.02 * g, 1.0 });
            colour = chrome (n, silver, 0.85) * (0.92 + 0.08 * g);
        }
        else
        {
            // The top: a barely domed disc, turned, with the bow-tie sheen of turned metal.
            const double s = 0.12 * r / rTop;
            const V3 n = slopeNormal (u, -s);
            const double g = turnedGrain (d, r, 5);
            const Rgb base = topMetal * (diffuse (n) * (0.9 + 0.12 * g));
            const double sheen = grainSheen (n, t, 0.1, 0.35);
            colour = base + silver * (0.55 * sheen * (0.85 + 0.2 * g)) + environment (reflectView (n)) * 0.035;
            // The lathe's centre point.
            colour = colour * (1.0 - 0.35 * soft (r - 3.0, 1.5));
        }

        paint (out, colour, body);
        return out;
    });
}

//==============================================================================
// The Time Constant lever: a black bakelite arm with a painted index line, fixed by a
// domed cap to a round turned base with a knurled rim. The axle sits exactly on the
// pivot; the arm points straight up. The panel draws its drop shadow from the alpha.

Picture renderLever (const orlo::ui::AssetSpec& spec)
{
    const V2 pivot = pivotOf (spec);
    const double innerWidth = spec.pixelWidth - 2.0 * spec.margin;
    const double rBase = 0.981047 * innerWidth * 0.5; // the base is the width the panel asks for
    const double rKnurl = rBase - 11.0;
    const double rCollar = 58.0, rCollarTop = 40.0;
    const double rCap = 23.0;
    const double tipRadius = 17.0;
    const V2 tip { pivot.x, spec.margin + tipRadius + 0.5 };
    const double rootRadius = 31.0;

    const Rgb satin = hex (0xc4c9d0);
    const Rgb bakelite = hex (0x121316);
    const Rgb ivory = hex (0xf2ead6);

    auto armDistance = [=] (V2 q) { return sdTaperedSegment (q, pivot, tip, rootRadius, tipRadius); };

    return renderPicture (spec.pixelWidth, spec.pixelHeight, true, 5, [=] (V2 p)
    {
        Px out;
        const V2 d = p - pivot;
        const double r = length (d);
        const V2 u = r > 1e-9 ? d * (1.0 / r) : V2 { 0, -1 };
        const V2 t { -u.y, u.x };

        // The base.
        const double base = fill (r - rBase);
        if (base > 0)
        {
            Rgb colour;
            if (r > rKnurl)
            {
                const double x = (r - rKnurl) / (rBase - rKnurl);
                const double s = mix (0.2, 2.2, x * x);
                const double phase = (std::atan2 (d.y, d.x) / (2 * kPi) + 0.5) * 90.0;
                const double f = phase - std::floor (phase);
                const double tilt = 0.7 * (f < 0.5 ? 1.0 : -1.0) * (1.0 - x * 0.5);
                const V3 n = normalise ({ u.x * s + t.x * tilt, u.y * s + t.y * tilt, 1.0 });
                colour = chrome (n, satin, 0.75) * (1.0 - 0.5 * smoothstep (rBase - 3.0, rBase, r));
            }
            else if (r > rCollar)
            {
                // Turned face, falling gently towards the rim.
                const V3 n = slopeNormal (u, -0.1);
                const double g = turnedGrain (d, r, 41);
                colour = satin * (0.22 * diffuse (n) * (0.92 + 0.1 * g)) + satin * (0.5 * grainSheen (n, t, 0.12, 0.35))
                       + environment (reflectView (n)) * 0.06;
                // the collar's shadow on the face
                colour = colour * (1.0 - 0.45 * soft (length (p - (pivot + V2 { 4, 5 })) - rCollar, 4.0));
            }
            else if (r > rCollarTop)
            {
                const double x = (r - rCollarTop) / (rCollar - rCollarTop);
                const double s = 0.3 + 1.4 * std::sin (kPi * x * 0.5 + kPi * 0.25);
                colour = chrome (slopeNormal (u, -s), satin, 0.9);
            }
            else
            {
                const double g = turnedGrain (d, r, 43);
                colour = satin * (0.3 * (0.92 + 0.1 * g)) + satin * (0.4 * grainSheen ({ 0, 0, 1 }, t, 0.12, 0.4));
            }

            // The arm's shadow falls to the lower right across the base.
            colour = colour * (1.0 - 0.6 * soft (armDistance (p - V2 { 8, 10 }), 7.0));
            paint (out, colour, base);
        }

        // The arm: a rounded bar, glossy black, with a painted index line.
        const double arm = fill (armDistance (p));
        if (arm > 0)
        {
            const V2 ab = tip - pivot;
            const double h = clamp01 (dot (p - pivot, ab) / dot (ab, ab));
            const V2 axisPoint = pivot + ab * h;
            const double halfWidth = mix (rootRadius, tipRadius, h);
            const V2 off = p - axisPoint;
            const double across = clamp01 (length (off) / halfWidth);
            const V2 dir = length (off) > 1e-9 ? off * (1.0 / length (off)) : V2 { 1, 0 };
            const double z = std::sqrt (std::max (0.0, 1.0 - across * across * 0.92));
            const V3 n = normalise ({ dir.x * across, dir.y * across, z });
            Rgb colour = dielectric (n, bakelite, 0.9, 60.0);

            const double lineHalf = 2.6;
            const bool onLine = std::abs (p.x - pivot.x) < lineHalf && p.y > tip.y + 6.0 && p.y < pivot.y - rCap - 14.0;
            if (onLine)
                colour = ivory * (0.75 * diffuse (n)) + environment (reflectView (n)) * 0.05;

            paint (out, colour, arm);
        }

        // The cap over the axle, domed chrome with the axle's end in its middle.
        const double cap = fill (r - rCap);
        if (cap > 0)
        {
            const double x = r / rCap;
            const V3 n = normalise ({ d.x / rCap * 0.9, d.y / rCap * 0.9, std::sqrt (std::max (0.05, 1.0 - 0.81 * x * x)) });
            Rgb colour = chrome (n, satin, 0.95);
            colour = colour * (1.0 - 0.7 * soft (r - 4.5, 1.0));
            paint (out, colour, cap);
        }
        return out;
    });
}

//==============================================================================
// The bat-handle toggle seen from the front: a turned face washer, a hex nut with
// chamfered corners, the threaded bushing and the chrome handle, up or down.

Picture renderToggle (const orlo::ui::AssetSpec& spec, bool up)
{
    const V2 pivot = pivotOf (spec);
    const double innerWidth = spec.pixelWidth - 2.0 * spec.margin;
    const double rWasher = 0.982266 * innerWidth * 0.5;
    const double nutRadius = 84.0;   // across the corners
    const double rBushing = 50.0;
    const double rHole = 29.0;
    const double ballRadius = 20.0;
    const double direction = up ? -1.0 : 1.0;
    const double reach = pivot.y - spec.margin - 1.0; // pivot to the image edge
    // The bat: a tapered handle, thicker towards its rounded end.
    const double rootRadius = 11.5, endRadius = 19.0;
    const V2 handleEnd { pivot.x, pivot.y + direction * (reach - endRadius) };

    const Rgb nickel = hex (0xd2d6dc);
    const Rgb steel = hex (0xb5bac2);

    auto hexDistance = [=] (V2 q)
    {
        // a regular hexagon with corners left and right
        const V2 a { std::abs (q.x - pivot.x), std::abs (q.y - pivot.y) };
        const double apothem = nutRadius * std::sqrt (3.0) * 0.5;
        return std::max (a.y - apothem, a.x * std::sqrt (3.0) * 0.5 + a.y * 0.5 - apothem);
    };

    auto handleDistance = [=] (V2 q)
    {
        return std::min (sdTaperedSegment (q, pivot, handleEnd, rootRadius, endRadius), sdCircle (q, pivot, ballRadius));
    };

    const double artRight = spec.pixelWidth - spec.margin, artBottom = spec.pixelHeight - spec.margin;

    return renderPicture (spec.pixelWidth, spec.pixelHeight, true, 5, [=] (V2 p)
    {
        Px out;
        const V2 d = p - pivot;
        const double r = length (d);
        const V2 u = r > 1e-9 ? d * (1.0 / r) : V2 { 0, -1 };
        const V2 t { -u.y, u.x };

        // Shadows on the panel: the washer's, and the handle's (it stands well off the
        // panel, so its shadow falls further), fading out before the margin.
        const double inside = smoothstep (0.0, 3.0, std::min ({ p.x - spec.margin, p.y - spec.margin, artRight - p.x, artBottom - p.y }));
        const double washerShadow = 0.65 * soft (length (d - V2 { 2.0, 3.0 }) - rWasher, 3.0);
        const double handleShadow = 0.5 * soft (handleDistance (p - V2 { 14, 18 }), 9.0);
        paint (out, kBlack, std::max (washerShadow, handleShadow) * inside);

        // The face washer.
        const double washer = fill (r - rWasher);
        if (washer > 0)
        {
            const double x = clamp01 ((r - (rWasher - 7.0)) / 7.0);
            const V3 n = slopeNormal (u, -mix (0.04, 1.8, x * x));
            const double g = turnedGrain (d, r, 61);
            Rgb colour = nickel * (0.2 * diffuse (n) * (0.9 + 0.12 * g)) + nickel * (0.45 * grainSheen (n, t, 0.1, 0.4));
            if (x > 0)
                colour = mix (colour, chrome (n, nickel, 0.8), smoothstep (0.0, 0.5, x));
            colour = colour * (1.0 - 0.5 * soft (hexDistance (p - V2 { 5, 7 }), 5.0));
            paint (out, colour, washer);
        }

        // The hex nut: flat top, six faces sloping away, corners turned off by a chamfer.
        const double nutSd = hexDistance (p);
        const double nut = fill (nutSd);
        if (nut > 0)
        {
            const double chamferRadius = nutRadius * 0.9;
            V3 n { 0, 0, 1 };
            const double faceWidth = 9.0;
            if (nutSd > -faceWidth)
            {
                // the side faces, whose normals point at 30°, 90°, 150°… (corners left and right)
                const double sectorAngle = kPi / 3.0;
                const double faceAngle = std::floor (std::atan2 (d.y, d.x) / sectorAngle) * sectorAngle + sectorAngle * 0.5;
                const V2 outward { std::cos (faceAngle), std::sin (faceAngle) };
                n = slopeNormal (outward, -1.1 * smoothstep (-faceWidth, 0.0, nutSd));
            }
            if (r > chamferRadius)
                n = normalise (V3 { n.x + u.x * 1.3, n.y + u.y * 1.3, n.z });
            Rgb colour = chrome (n, steel, 0.8);
            paint (out, colour, nut);
        }

        // The bushing: threads as rings of alternating slope.
        const double bushing = fill (r - rBushing);
        if (bushing > 0)
        {
            const double pitch = 5.0;
            const double phase = r / pitch - std::floor (r / pitch);
            const double s = (phase < 0.5 ? 0.9 : -0.9) + 0.3;
            V3 n = slopeNormal (u, -s);
            Rgb colour = chrome (n, steel, 0.7) * 0.85;
            colour = colour * (1.0 - 0.6 * smoothstep (rBushing - 3.0, rBushing, r));
            if (r < rHole)
                colour = hex (0x050506) * (0.5 + 0.5 * r / rHole);
            paint (out, colour, bushing);
        }

        // The handle: a chrome shaft leaning out of the panel towards the light or away
        // from it, ending in the bat.
        const double handle = fill (handleDistance (p));
        if (handle > 0)
        {
            const double lean = 0.28; // sine of the handle's angle out of the panel's plane
            V3 n;
            const double along = (p.y - handleEnd.y) * direction; // beyond the end: the rounded tip
            if (along > 0)
            {
                const V2 e = (p - handleEnd) * (1.0 / endRadius);
                n = normalise ({ e.x, e.y, std::sqrt (std::max (0.04, 1.0 - dot (e, e))) });
            }
            else if (r < ballRadius + 0.5 && std::abs (d.y) < ballRadius * 0.7)
            {
                const V2 e = d * (1.0 / ballRadius);
                n = normalise ({ e.x, e.y, std::sqrt (std::max (0.04, 1.0 - dot (e, e))) });
            }
            else
            {
                const V2 ab = handleEnd - pivot;
                const double h = clamp01 (dot (p - pivot, ab) / dot (ab, ab));
                const double halfWidth = mix (rootRadius, endRadius, h);
                const double xo = std::clamp ((p.x - pivot.x) / halfWidth, -1.0, 1.0);
                const double c = std::sqrt (1.0 - xo * xo);
                // a cylinder leaning out of the panel along the handle: its visible side
                // faces the opposite way in y
                n = normalise ({ xo, -direction * c * lean, c * std::sqrt (1.0 - lean * lean) });
            }
            Rgb colour = chrome (n, nickel, 0.95);
            paint (out, colour, handle);
        }
        return out;
    });
}

//==============================================================================
// A slotted cheese-head screw, nickel plated, the slot pointing up (at the value mark
// the panel draws beside it when the screw turns).

Picture renderScrew (const orlo::ui::AssetSpec& spec, int factor)
{
    const V2 c = centreOf (spec);
    const double rHead = spec.pixelWidth * 0.5 - spec.margin - 0.6;
    const double slotHalf = 3.4;
    const double lipWidth = 1.6;
    const Rgb nickel = hex (0xc8ccd2);

    return renderEnlarged (spec.pixelWidth, spec.pixelHeight, factor, true, 8 / factor, [=] (V2 p)
    {
        Px out;
        const V2 d = p - c;
        const double r = length (d);
        const V2 u = r > 1e-9 ? d * (1.0 / r) : V2 { 0, -1 };

        const double head = fill (r - rHead);
        if (head <= 0)
            return out;

        const double x = r / rHead;
        V3 n = slopeNormal (u, -(0.15 + 1.9 * std::pow (x, 5.0)));
        const double ax = std::abs (d.x);
        Rgb colour;
        if (ax < slotHalf)
        {
            // the slot floor, lit only by what falls in from above
            colour = hex (0x0b0b0c) * (1.0 + 0.8 * clamp01 ((slotHalf - ax) / slotHalf) * (d.x > 0 ? 1.0 : 0.3));
        }
        else
        {
            double glint = 0;
            if (ax < slotHalf + lipWidth)
            {
                // the slot's edges, rounded over: the right one faces the light and
                // catches it in a bright line
                const double side = d.x > 0 ? -1.0 : 1.0;
                const double s = 1.4 * (1.0 - (ax - slotHalf) / lipWidth);
                n = normalise ({ n.x + side * s, n.y, n.z });
                if (d.x > 0)
                    glint = std::exp (-std::pow ((ax - slotHalf - 0.45 * lipWidth) / (0.35 * lipWidth), 2.0));
            }
            const double g = valueNoise (d.x / 0.8, d.y / 9.0, 71);
            colour = chrome (n, nickel, 0.55) * (0.94 + 0.06 * g) + Rgb { 1, 1, 1 } * (0.55 * glint);
        }
        colour = colour * (1.0 - 0.45 * smoothstep (rHead - 1.8, rHead, r));
        paint (out, colour, head);
        return out;
    });
}

} // namespace art
