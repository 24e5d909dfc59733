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

// The faceplate is made of sheets: their seams run in the gutters between the panel's
// regions (design units: header, upper channels, common controls, lower sections).
struct Seam
{
    bool horizontal;
    double at, from, to; // design units
};

const Seam kSeams[] = {
    { true, 90.5, 0.0, 1920.0 },  { true, 558.0, 0.0, 1920.0 }, { true, 773.0, 0.0, 1920.0 },
    { false, 960.0, 90.5, 558.0 }, { false, 660.0, 773.0, 1280.0 }, { false, 1260.0, 773.0, 1280.0 },
};

// A seam is a narrow dark gap between two sheets whose edges are broken: the edge facing
// the key light catches it, the other falls into shade. p in chassis pixels (0.8 a unit).
Rgb seams (V2 p, Rgb colour)
{
    constexpr double kUnit = 0.8;
    constexpr double gap = 0.55, bevel = 1.4; // pixels each side of the centre line
    for (const auto& seam : kSeams)
    {
        const double across = seam.horizontal ? p.y - seam.at * kUnit : p.x - seam.at * kUnit;
        const double along = seam.horizontal ? p.x / kUnit : p.y / kUnit;
        if (along < seam.from || along > seam.to || std::abs (across) > gap + bevel + 1.0)
            continue;
        const double a = std::abs (across);
        // the far edge (below or right of the gap) faces up and left, into the light
        const bool lit = across > 0;
        const double edge = 1.0 - smoothstep (gap, gap + bevel, a);
        colour = lit ? colour + hex (0x9fb4d8) * (0.22 * edge) : colour * (1.0 - 0.55 * edge);
        colour = mix (colour, hex (0x020306), fill (a - gap));
    }
    return colour;
}

//==============================================================================
// The faceplate: dark blue anodised aluminium, brushed left to right, in a polished
// silver rim with rounded corners. No alpha: the corners outside the rim are the dark of
// the rack behind.

Picture renderChassis (const orlo::ui::AssetSpec& spec, int factor)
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

    return renderEnlarged (spec.pixelWidth, spec.pixelHeight, factor, false, factor > 1 ? 2 : 3, [=] (V2 p)
    {
        Px out;
        paint (out, behind, 1.0);

        const double outerSd = sdRoundRect (p, c, half, corner);
        // The outer edge is cut as sharp as the picture's own pixels allow, so that it
        // stays a crisp line when the panel is drawn larger still.
        const double plate = fill (outerSd * factor);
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

            // Brushed left to right: long streaks at several widths, the finest only
            // resolved in the larger picture, and a tooth drawn out along the strokes.
            const double grain = brushedGrain (p.x, p.y, 7) + 0.35 * valueNoise (p.x / 140.0, p.y / 0.3, 41)
                               + 0.12 * valueNoise (p.x / 2.5, p.y / 0.35, 43);
            const Rgb albedo = anodised * (1.0 + 0.13 * grain);

            // brushed metal shines across its grain: a soft vertical band, stronger up top
            const double sheen = std::exp (-(h.x * h.x) / 0.02) * std::exp (-(h.y * h.y) / 0.5);
            const double diffuseLight = 0.55 + 0.45 * l.z;
            // the key light is upper left: the plate falls off towards the lower right
            const double falloff = 1.0 - 0.24 * smoothstep (0.0, 1.0, (p.x / spec.pixelWidth) * 0.55 + (p.y / spec.pixelHeight) * 0.45);
            colour = albedo * (diffuseLight * falloff) + hex (0x8fa3c8) * (0.12 * sheen * (0.75 + 0.4 * grain));

            // the rim stands proud: it shades the plate below and right of its upper and
            // left sides, and a little everywhere along its foot
            const double inPlate = e - rimWidth - grooveWidth;
            const double cast = 0.55 * (1.0 - smoothstep (0.0, 14.0, inPlate)) * clamp01 (dot (g, kLightInPlane));
            const double foot = 0.3 * (1.0 - smoothstep (0.0, 3.0, inPlate));
            colour = colour * (1.0 - std::max (cast, foot));

            colour = seams (p, colour);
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
            // the face: printed card lit from behind through amber glass, brightest low in
            // the middle, with the fibres and cloudiness of paper
            const double inside = -windowSd;
            const V2 q { (p.x - windowCentre.x) / windowHalf.x, (p.y - windowCentre.y) / windowHalf.y };
            const double glow = clamp01 (1.0 - (q.x * q.x * 0.55 + (q.y - 0.35) * (q.y - 0.35) * 0.35));
            const double fibre = 0.5 * valueNoise (p.x / 0.9, p.y / 0.9, 151) + 0.3 * valueNoise (p.x / 6.0, p.y / 0.7, 153)
                               + 0.2 * valueNoise (p.x / 0.7, p.y / 5.0, 154);
            const double cloud = fbm (p.x / 40.0, p.y / 40.0, 152, 3);
            colour = mix (faceEdge, faceCentre, glow) * (1.0 + 0.035 * fibre + 0.03 * cloud);

            // a printed double rule round the face, the ink a little uneven where the
            // paper took it
            const double rule = std::min (std::abs (inside - 26.0) - 1.6, std::abs (inside - 32.0) - 0.6);
            const double inkDensity = 0.8 + 0.2 * valueNoise (p.x / 3.0, p.y / 3.0, 155);
            colour = mix (colour, hex (0x3a2410) * (0.9 + 0.1 * fibre), fill (rule) * inkDensity * 0.85);

            // a soft inner shadow: the bezel's walls, deepest under the upper and left ones
            const V2 g = outwardOf (p, windowCentre, windowHalf, windowCorner);
            const double towardsLight = clamp01 (dot (g, kLightInPlane) * 1.2);
            const double cast = 0.55 * std::exp (-inside / (10.0 + 16.0 * towardsLight)) * (0.45 + 0.55 * towardsLight);
            colour = colour * (1.0 - cast);

            // the glass: a broad curved reflection of the key light over the upper half, a
            // fine glint along its top edge, and its far edge catching the light
            const double arc = q.y + 0.55 - 0.35 * q.x * q.x;
            const double sheet = smoothstep (-0.45, 0.0, -arc) * (1.0 - smoothstep (-1.05, -0.55, -arc)) * smoothstep (-1.0, 0.2, -q.x);
            const double glint = std::exp (-std::pow ((inside - 9.0) / 2.2, 2.0)) * clamp01 (-g.y) * (0.6 + 0.4 * smoothstep (0.6, -0.6, q.x));
            const double farEdge = (1.0 - smoothstep (0.0, 5.0, inside)) * clamp01 (-dot (g, kLightInPlane));
            colour = colour + Rgb { 1, 0.97, 0.9 } * (0.17 * sheet + 0.22 * glint + 0.35 * farEdge);
        }

        paint (out, colour, bezel);
        return out;
    });
}

//==============================================================================
// The needle: a fine black blade tapering to its tip, a hub with a polished axle cap
// exactly on the pivot, and a short counterweight tail. Straight up, so that the panel
// turns it about the pivot to the meter angle; its shadow comes from the alpha.

Picture renderNeedle (const orlo::ui::AssetSpec& spec, int factor)
{
    const V2 pivot = pivotOf (spec);
    const V2 tip { pivot.x, spec.margin + 2.5 };
    const double hubRadius = 24.0;
    const double capRadius = 9.0;
    const V2 tailEnd { pivot.x, spec.pixelHeight - spec.margin - 8.5 };
    const Rgb black = hex (0x141210);

    return renderEnlarged (spec.pixelWidth, spec.pixelHeight, factor, true, 8 / factor, [=] (V2 p)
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
