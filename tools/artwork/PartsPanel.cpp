// The panel itself: the brushed faceplate in its polished rim, the gain-reduction meter
// face behind amber glass, and the meter's needle.

#include "Parts.h"

namespace art
{

namespace
{

// Outward unit vector of a rounded rectangle at p (the gradient of its distance).
V2 outwardOf (V2 p, V2 centre, V2 half, double corner)
{
    const double e = 0.25;
    const double gx = sdRoundRect (p + V2 { e, 0 }, centre, half, corner) - sdRoundRect (p - V2 { e, 0 }, centre, half, corner);
    const double gy = sdRoundRect (p + V2 { 0, e }, centre, half, corner) - sdRoundRect (p - V2 { 0, e }, centre, half, corner);
    const double l = std::sqrt (gx * gx + gy * gy);
    return l > 1e-12 ? V2 { gx / l, gy / l } : V2 { 0, -1 };
}

// Direction from which the key light reaches the panel, in the panel's plane.
const V2 kLightInPlane { -0.6, -0.8 };

// A small slotted screw head at d from its centre; returns its coverage and sets colour.
double screwHead (V2 d, double radius, double slotAngle, Rgb& colour)
{
    const double r = length (d);
    const double coverage = fill (r - radius);
    if (coverage <= 0)
        return 0;

    const V2 u = r > 1e-9 ? d * (1.0 / r) : V2 { 0, -1 };
    V3 n = slopeNormal (u, -(0.15 + 1.9 * std::pow (r / radius, 5.0)));
    const V2 across { std::cos (slotAngle), std::sin (slotAngle) };
    const double a = dot (d, across);
    const double slotHalf = radius * 0.14;
    if (std::abs (a) < slotHalf)
    {
        colour = hex (0x0a0a0b);
    }
    else
    {
        if (std::abs (a) < slotHalf + 1.2)
        {
            const double side = a > 0 ? -1.0 : 1.0;
            n = normalise ({ n.x + side * across.x * 1.2, n.y + side * across.y * 1.2, n.z });
        }
        colour = chrome (n, hex (0xc8ccd2), 0.55);
    }
    colour = colour * (1.0 - 0.45 * smoothstep (radius - 1.5, radius, r));
    return coverage;
}

} // namespace

//==============================================================================
// The faceplate: dark blue anodised aluminium, brushed left to right, in a polished
// silver rim with rounded corners. No alpha: the corners outside the rim are the dark of
// the rack behind.

Picture renderChassis (const orlo::ui::AssetSpec& spec)
{
    const V2 c { spec.pixelWidth * 0.5, spec.pixelHeight * 0.5 };
    const V2 half { spec.pixelWidth * 0.5 - 0.5, spec.pixelHeight * 0.5 - 0.5 };
    const double corner = 30.0;
    const double rimWidth = 15.0;
    const double grooveWidth = 2.0;

    const Rgb behind = hex (0x07090d);
    const Rgb silver = hex (0xd6dae0);
    const Rgb anodised = hex (0x1f2c47);

    // A key light not far away, so the brushed sheen forms a soft band instead of a wash.
    const V3 lightPos { -100.0, -700.0, 1500.0 };
    const V3 cameraPos { c.x, c.y, 2600.0 };

    return renderPicture (spec.pixelWidth, spec.pixelHeight, false, 3, [=] (V2 p)
    {
        Px out;
        paint (out, behind, 1.0);

        const double outerSd = sdRoundRect (p, c, half, corner);
        const double plate = fill (outerSd);
        if (plate <= 0)
            return out;

        const double e = -outerSd; // depth inside the outer edge
        const V2 g = outwardOf (p, c, half, corner);
        Rgb colour;

        if (e < rimWidth)
        {
            // the rim: a polished half-round, lightly brushed along its length
            const double x = e / rimWidth;
            const double s = 1.8 * std::cos (kPi * x) * (1.0 - 0.6 * std::pow (std::sin (kPi * x), 4.0));
            const double grain = valueNoise ((p.x * -g.y + p.y * g.x) / 60.0, e / 0.6, 113);
            const V3 n = normalise ({ g.x * s, g.y * s, 1.0 });
            colour = chrome (n, silver, 0.6) * (0.93 + 0.07 * grain);
        }
        else if (e < rimWidth + grooveWidth)
        {
            colour = hex (0x05060a);
        }
        else
        {
            const V3 pos { p.x, p.y, 0.0 };
            const V3 l = normalise (lightPos - pos);
            const V3 v = normalise (cameraPos - pos);
            const V3 h = normalise (l + v);

            const double grain = brushedGrain (p.x, p.y, 7);
            const double tooth = hashUnit (static_cast<int> (p.x * 3.0), static_cast<int> (p.y * 3.0), 8);
            const Rgb albedo = anodised * (1.0 + 0.14 * grain + 0.03 * tooth);

            // brushed metal shines across its grain: a soft vertical band, stronger up top
            const double sheen = std::exp (-(h.x * h.x) / 0.02) * std::exp (-(h.y * h.y) / 0.5);
            const double diffuseLight = 0.55 + 0.45 * l.z;
            const double falloff = 1.0 - 0.16 * smoothstep (0.0, 1.0, (p.x / spec.pixelWidth) * 0.5 + (p.y / spec.pixelHeight) * 0.5);
            colour = albedo * (diffuseLight * falloff) + hex (0x8fa3c8) * (0.1 * sheen * (0.8 + 0.35 * grain));

            // the rim stands proud: it shades the plate below and right of its upper and
            // left sides, and a little everywhere along its foot
            const double inPlate = e - rimWidth - grooveWidth;
            const double cast = 0.55 * (1.0 - smoothstep (0.0, 14.0, inPlate)) * clamp01 (dot (g, kLightInPlane));
            const double foot = 0.3 * (1.0 - smoothstep (0.0, 3.0, inPlate));
            colour = colour * (1.0 - std::max (cast, foot));
        }

        paint (out, colour, plate);
        return out;
    });
}

//==============================================================================
// The gain-reduction meter: a black satin bezel with two screws, a polished trim round
// the window, and behind amber glass a backlit face left blank for the scale the panel
// draws. The window is where the panel's meter geometry puts it.

Picture renderMeter (const orlo::ui::AssetSpec& spec)
{
    // The panel draws this image 560 units wide, centred on its 560 × 182 face.
    const double k = 560.0 / (spec.pixelWidth - 2.0 * spec.margin);   // units per pixel
    const V2 origin { 280.0 - spec.pixelWidth * 0.5 * k, 91.0 - spec.pixelHeight * 0.5 * k };
    auto toPixels = [=] (double ux, double uy) { return V2 { (ux - origin.x) / k, (uy - origin.y) / k }; };

    // The glass window of the face and its corner, in units.
    const V2 windowTopLeft = toPixels (29.62232, 32.255496);
    const V2 windowBottomRight = toPixels (29.62232 + 499.84368, 32.255496 + 123.525766);
    const V2 windowCentre = (windowTopLeft + windowBottomRight) * 0.5;
    const V2 windowHalf = (windowBottomRight - windowTopLeft) * 0.5;
    const double windowCorner = 26.0 / k;

    const V2 c { spec.pixelWidth * 0.5, spec.pixelHeight * 0.5 };
    const V2 bezelHalf { spec.pixelWidth * 0.5 - spec.margin - 2.5, spec.pixelHeight * 0.5 - spec.margin - 2.5 };
    const double bezelCorner = 70.0;
    const double trimWidth = 10.0;

    const Rgb satinBlack = hex (0x16171a);
    const Rgb silver = hex (0xd2d6dc);
    const Rgb faceCentre = hex (0xf8d183);
    const Rgb faceEdge = hex (0xd08a32);

    const V2 screwLeft { windowTopLeft.x * 0.5 + spec.margin * 0.5, c.y };
    const V2 screwRight { spec.pixelWidth - screwLeft.x, c.y };

    return renderPicture (spec.pixelWidth, spec.pixelHeight, true, 3, [=] (V2 p)
    {
        Px out;

        const double edge = std::min ({ p.x - spec.margin, p.y - spec.margin, spec.pixelWidth - spec.margin - p.x, spec.pixelHeight - spec.margin - p.y });
        paint (out, kBlack, 0.7 * soft (sdRoundRect (p - V2 { 2.0, 3.0 }, c, bezelHalf, bezelCorner), 2.5) * smoothstep (0.0, 2.0, edge));

        const double bezelSd = sdRoundRect (p, c, bezelHalf, bezelCorner);
        const double bezel = fill (bezelSd);
        if (bezel <= 0)
            return out;

        const double windowSd = sdRoundRect (p, windowCentre, windowHalf, windowCorner);
        Rgb colour;

        if (windowSd > trimWidth)
        {
            // the bezel: crinkle-finish black, its outer edge rounded over, falling into
            // the window's recess on the inside
            const double e = -bezelSd;
            const V2 g = outwardOf (p, c, bezelHalf, bezelCorner);
            const V2 gw = outwardOf (p, windowCentre, windowHalf, windowCorner);
            const double outer = 1.8 * std::pow (1.0 - smoothstep (0.0, 16.0, e), 2.0);
            const double inner = 1.2 * std::pow (1.0 - smoothstep (trimWidth, trimWidth + 12.0, windowSd), 2.0);
            const double h = 1.0;
            const double bumpX = fbm ((p.x + h) / 1.7, p.y / 1.7, 133, 3) - fbm ((p.x - h) / 1.7, p.y / 1.7, 133, 3);
            const double bumpY = fbm (p.x / 1.7, (p.y + h) / 1.7, 133, 3) - fbm (p.x / 1.7, (p.y - h) / 1.7, 133, 3);
            const V3 n = normalise ({ g.x * outer - gw.x * inner - 0.2 * bumpX, g.y * outer - gw.y * inner - 0.2 * bumpY, 1.0 });
            // a satin finish: the key light is a broad glow falling off to the lower right
            const double across = clamp01 ((p.x / spec.pixelWidth) * 0.45 + (p.y / spec.pixelHeight) * 0.55);
            colour = dielectric (n, satinBlack, 0.3, 30.0) * (1.1 - 0.4 * across);

            Rgb screwColour;
            const double left = screwHead (p - screwLeft, 17.0, 0.5, screwColour);
            if (left > 0)
                colour = mix (colour * (1.0 - 0.6 * soft (length (p - screwLeft - V2 { 1.5, 2.0 }) - 17.0, 2.0)), screwColour, left);
            const double right = screwHead (p - screwRight, 17.0, -1.1, screwColour);
            if (right > 0)
                colour = mix (colour * (1.0 - 0.6 * soft (length (p - screwRight - V2 { 1.5, 2.0 }) - 17.0, 2.0)), screwColour, right);
            else if (left <= 0)
            {
                const double around = std::min (length (p - screwLeft - V2 { 1.5, 2.0 }), length (p - screwRight - V2 { 1.5, 2.0 })) - 17.0;
                colour = colour * (1.0 - 0.6 * soft (around, 2.0));
            }
        }
        else if (windowSd > 0)
        {
            // the polished trim round the glass
            const double x = windowSd / trimWidth;
            const V2 g = outwardOf (p, windowCentre, windowHalf, windowCorner);
            const double s = -1.7 * std::cos (kPi * x);
            const V3 n = normalise ({ g.x * s, g.y * s, 1.0 });
            colour = chrome (n, silver, 0.85);
        }
        else
        {
            // the face, lit from behind through amber glass: brightest low in the middle
            const double inside = -windowSd;
            const V2 q { (p.x - windowCentre.x) / windowHalf.x, (p.y - windowCentre.y) / windowHalf.y };
            const double glow = clamp01 (1.0 - (q.x * q.x * 0.55 + (q.y - 0.35) * (q.y - 0.35) * 0.35));
            const double fibre = valueNoise (p.x / 0.9, p.y / 0.9, 151) * 0.5 + valueNoise (p.x / 5.0, p.y / 3.0, 152) * 0.5;
            colour = mix (faceEdge, faceCentre, glow) * (1.0 + 0.025 * fibre);

            // the bezel's depth: its upper and left walls shade the face, all walls a little
            const V2 g = outwardOf (p, windowCentre, windowHalf, windowCorner);
            const double cast = 0.5 * (1.0 - smoothstep (0.0, 34.0, inside)) * clamp01 (dot (g, kLightInPlane) * 1.2);
            const double rim = 0.35 * (1.0 - smoothstep (0.0, 7.0, inside));
            colour = colour * (1.0 - std::max (cast, rim));

            // the glass: a broad soft reflection of the key light in its upper left, and
            // its far edge catching the light
            const double band = smoothstep (-0.9, -0.2, -(q.x * 0.55 + q.y * 0.75)) * (1.0 - smoothstep (-0.2, 0.4, q.x * 0.55 + q.y * 0.75 + 0.3));
            const double farEdge = (1.0 - smoothstep (0.0, 5.0, inside)) * clamp01 (-dot (g, kLightInPlane));
            colour = colour + Rgb { 1, 0.97, 0.9 } * (0.05 * band + 0.35 * farEdge);
        }

        paint (out, colour, bezel);
        return out;
    });
}

//==============================================================================
// The needle: a fine black blade tapering to its tip, a hub with a polished axle cap
// exactly on the pivot, and a short counterweight tail. Straight up, so that the panel
// turns it about the pivot to the meter angle; its shadow comes from the alpha.

Picture renderNeedle (const orlo::ui::AssetSpec& spec)
{
    const V2 pivot = pivotOf (spec);
    const V2 tip { pivot.x, spec.margin + 2.5 };
    const double hubRadius = 24.0;
    const double capRadius = 9.0;
    const V2 tailEnd { pivot.x, spec.pixelHeight - spec.margin - 8.5 };
    const Rgb black = hex (0x141210);

    return renderPicture (spec.pixelWidth, spec.pixelHeight, true, 8, [=] (V2 p)
    {
        Px out;
        const V2 d = p - pivot;
        const double r = length (d);

        const double blade = sdTaperedSegment (p, pivot, tip, 4.4, 1.1);
        const double tail = sdTaperedSegment (p, pivot, tailEnd, 9.0, 7.0);
        const double hub = r - hubRadius;
        const double shape = std::min ({ blade, tail, hub });
        const double coverage = fill (shape);
        if (coverage <= 0)
            return out;

        Rgb colour;
        if (r < capRadius + 0.5)
        {
            const V2 e = d * (1.0 / capRadius);
            const V3 n = normalise ({ e.x * 0.9, e.y * 0.9, std::sqrt (std::max (0.05, 1.0 - 0.81 * dot (e, e))) });
            colour = chrome (n, hex (0xd0d4da), 0.9) * (1.0 - 0.7 * soft (r - 2.2, 0.8));
        }
        else if (hub < 0 && blade > -0.5)
        {
            // the hub: a black disc whose edge is turned over
            const V2 u = d * (1.0 / r);
            const double s = 1.6 * smoothstep (hubRadius - 6.0, hubRadius, r);
            colour = dielectric (slopeNormal (u, -s), black, 0.6, 40.0);
            colour = colour * (1.0 - 0.5 * soft (r - capRadius - 1.5, 1.5) * 0.6);
        }
        else
        {
            // blade and tail: a flattened rod, a soft sheen along its left side
            const double halfWidth = std::max (1.0, -std::min (blade, tail) + std::abs (d.x));
            const double xo = std::clamp (d.x / halfWidth, -1.0, 1.0);
            const V3 n = normalise ({ xo * 0.8, 0.0, std::sqrt (1.0 - 0.64 * xo * xo) });
            colour = dielectric (n, black, 0.5, 30.0);
        }
        paint (out, colour, coverage);
        return out;
    });
}

} // namespace art
