// The parts with light in them: the square illuminated push buttons and the amber lamps.
// Each pair shares everything but the light, so that a lit part can be faded in over the
// dark one without the bezel moving.

#include "Parts.h"

namespace art
{

namespace
{

// The amber of the lamps and lit caps from deep to hot, t in [0, 1].
Rgb amberGlow (double t)
{
    const Rgb deep = hex (0xbf5c0a);
    const Rgb amber = hex (0xffa32a);
    const Rgb hot = hex (0xffe2a0);
    return t < 0.6 ? mix (deep, amber, t / 0.6) : mix (amber, hot, (t - 0.6) / 0.4);
}

// Clear gloss on top of glass or plastic: the key light's reflection and the room's.
Rgb glassGloss (V3 n, double strength)
{
    const double fresnel = 0.05 + 0.95 * std::pow (1.0 - std::max (0.0, n.z), 4.0);
    return environment (reflectView (n)) * (strength * fresnel) + Rgb { 1, 1, 1 } * (strength * 1.4 * blinn (n, 180.0));
}

} // namespace

//==============================================================================
// A square push button: a polished bezel with rounded corners round a dark gap, and a
// pillow-shaped translucent amber cap that is smoky when off and glows when on.

Picture renderButton (const orlo::ui::AssetSpec& spec, bool lit)
{
    const V2 c { spec.pixelWidth * 0.5, spec.pixelHeight * 0.5 };
    const double art = spec.pixelWidth * 0.5 - spec.margin; // 128
    const double bezelHalf = art - 3.5;
    const double bezelCorner = 36.0;
    const double bezelWidth = 22.0;
    const double gapWidth = 5.0;
    const double capHalf = bezelHalf - bezelWidth - gapWidth;
    const double capCorner = bezelCorner - bezelWidth * 0.55;

    const Rgb steel = hex (0xcfd3d9);
    const Rgb smoke = hex (0x2a1c0e);

    // outward unit vector of a rounded square at p (the gradient of its distance)
    auto outwardOf = [c] (V2 p, double half, double corner)
    {
        const double e = 0.25;
        const double gx = sdRoundRect (p + V2 { e, 0 }, c, { half, half }, corner) - sdRoundRect (p - V2 { e, 0 }, c, { half, half }, corner);
        const double gy = sdRoundRect (p + V2 { 0, e }, c, { half, half }, corner) - sdRoundRect (p - V2 { 0, e }, c, { half, half }, corner);
        const double l = std::sqrt (gx * gx + gy * gy);
        return l > 1e-12 ? V2 { gx / l, gy / l } : V2 { 0, -1 };
    };

    return renderPicture (spec.pixelWidth, spec.pixelHeight, true, 5, [=] (V2 p)
    {
        Px out;

        const double bezelSd = sdRoundRect (p, c, { bezelHalf, bezelHalf }, bezelCorner);
        const double shadowSd = sdRoundRect (p - V2 { 2.0, 3.0 }, c, { bezelHalf, bezelHalf }, bezelCorner);
        const double edge = std::min ({ p.x - spec.margin, p.y - spec.margin, spec.pixelWidth - spec.margin - p.x, spec.pixelHeight - spec.margin - p.y });
        paint (out, kBlack, 0.7 * soft (shadowSd, 3.0) * smoothstep (0.0, 2.5, edge));

        const double bezel = fill (bezelSd);
        if (bezel <= 0)
            return out;

        const double e = -bezelSd; // depth inside the outer edge
        Rgb colour;
        if (e < bezelWidth)
        {
            // rounded over from the panel up and down again into the gap
            const V2 g = outwardOf (p, bezelHalf, bezelCorner);
            const double x = e / bezelWidth;
            const double s = 1.6 * std::cos (kPi * x);
            const V3 n = normalise ({ g.x * s, g.y * s, 1.0 });
            const double grain = valueNoise (p.x / 0.7 + p.y / 0.7, (p.x - p.y) / 40.0, 83);
            colour = chrome (n, steel, 0.85) * (0.95 + 0.05 * grain);
        }
        else if (e < bezelWidth + gapWidth)
        {
            // the gap round the cap: dark, its far (lower right) wall catching a little light
            const V2 g = outwardOf (p, bezelHalf, bezelCorner);
            const double wall = clamp01 (g.x * 0.6 + g.y * 0.8);
            colour = hex (0x040405) * (1.0 + 2.0 * wall);
        }
        else
        {
            const double capSd = sdRoundRect (p, c, { capHalf, capHalf }, capCorner);
            const double inCap = -capSd;
            const V2 g = outwardOf (p, capHalf, capCorner);
            // pillowed: steep at the rim, a shallow dome over the middle
            const double s = 1.3 * (1.0 - smoothstep (0.0, 22.0, inCap));
            const V2 dome = (p - c) * (0.12 / capHalf);
            const V3 n = normalise ({ g.x * s + dome.x, g.y * s + dome.y, 1.0 });

            // a frosted diffuser behind the cap
            const double frost = valueNoise (p.x / 1.1, p.y / 1.1, 97) * 0.5 + valueNoise (p.x / 6.0, p.y / 6.0, 98) * 0.5;
            const double fromCentre = length (p - c) / (capHalf * 1.25);

            if (lit)
            {
                // the lamp behind the diffuser: hot in the middle, deep amber at the rim
                const double heat = clamp01 (1.0 - fromCentre * fromCentre) * 0.62 + 0.18 + 0.03 * frost;
                colour = amberGlow (heat) * (1.0 - 0.45 * smoothstep (14.0, 0.0, inCap));
                colour = colour + glassGloss (n, 0.8);
            }
            else
            {
                // light from the room passes into the smoked plastic and comes back amber
                const double inner = 0.5 + 0.5 * clamp01 (1.0 - fromCentre);
                colour = smoke * ((0.55 + 0.08 * frost) * inner * diffuse (n));
                colour = colour + hex (0x6b3d10) * (0.12 * smoothstep (0.5, 1.0, dot (V2 { 0.6, 0.8 }, (p - c) * (1.0 / capHalf))));
                colour = colour + glassGloss (n, 0.9);
            }
            // the softbox, mirrored soft and large in the upper left of the glossy cap
            const double towardsLight = dot ((p - c) * (1.0 / capHalf), V2 { -0.7071, -0.7071 });
            const double softbox = smoothstep (0.25, 0.95, towardsLight) * (1.0 - smoothstep (1.05, 1.35, towardsLight));
            colour = colour + Rgb { 1, 1, 1 } * ((lit ? 0.22 : 0.05) * softbox);
            colour = colour * (1.0 - 0.5 * smoothstep (3.0, 0.0, inCap) * (lit ? 0.3 : 1.0));
            paint (out, colour, fill (capSd));

            // the gap shows where the cap's rounded corner leaves room
            if (capSd > 0)
            {
                Px gapPx;
                paint (gapPx, hex (0x040405), 1.0);
                out = gapPx;
                paint (out, colour, fill (capSd));
            }
        }
        paint (out, colour, bezel);
        return out;
    });
}

//==============================================================================
// An amber lamp: a polished bezel ring round a domed glass lens.

Picture renderLed (const orlo::ui::AssetSpec& spec, bool lit)
{
    const V2 c { spec.pixelWidth * 0.5, spec.pixelHeight * 0.5 };
    const double art = spec.pixelWidth * 0.5 - spec.margin; // 64
    const double rBezel = art - 3.0;
    const double rBezelIn = rBezel - 18.0;
    const double rLens = rBezelIn - 3.0;
    const Rgb steel = hex (0xcfd3d9);

    return renderPicture (spec.pixelWidth, spec.pixelHeight, true, 6, [=] (V2 p)
    {
        Px out;
        const V2 d = p - c;
        const double r = length (d);
        const V2 u = r > 1e-9 ? d * (1.0 / r) : V2 { 0, -1 };

        const double rs = length (d - V2 { 1.5, 2.2 });
        paint (out, kBlack, 0.7 * soft (rs - rBezel, 2.0) * (1.0 - smoothstep (art - 1.5, art - 0.1, r)));

        const double body = fill (r - rBezel);
        if (body <= 0)
            return out;

        Rgb colour;
        if (r > rBezelIn)
        {
            const double x = (r - rBezelIn) / (rBezel - rBezelIn);
            const double s = -1.7 * std::cos (kPi * x);
            colour = chrome (slopeNormal (u, s), steel, 0.9);
            colour = colour * (1.0 - 0.4 * smoothstep (rBezel - 2.0, rBezel, r));
        }
        else if (r > rLens)
        {
            colour = hex (0x030303);
        }
        else
        {
            const double x = r / rLens;
            const V3 n = normalise ({ d.x / rLens * 0.85, d.y / rLens * 0.85, std::sqrt (std::max (0.05, 1.0 - 0.72 * x * x)) });
            // the lens's moulded rings, seen through the glass
            const double rings = 0.5 + 0.5 * std::cos (r * 0.9);
            // light entering at the upper left gathers at the lower right inside the dome
            const double caustic = smoothstep (0.35, 0.95, dot (V2 { 0.6, 0.8 }, d * (1.0 / rLens))) * smoothstep (1.0, 0.7, x);

            if (lit)
            {
                const double heat = clamp01 (1.0 - x * x) * 0.62 + 0.25 + 0.03 * rings;
                colour = amberGlow (heat) + glassGloss (n, 0.8);
            }
            else
            {
                colour = hex (0x3a2208) * (0.25 + 0.1 * rings) * diffuse (n) + hex (0xc46a12) * (0.22 * caustic);
                colour = colour + glassGloss (n, 1.0);
            }
            colour = colour * (1.0 - 0.55 * smoothstep (rLens - 3.0, rLens, r));
        }
        paint (out, colour, body);
        return out;
    });
}

} // namespace art
