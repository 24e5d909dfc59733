#pragma once

// Vector maths, colour, seeded noise and the studio light the parts are photographed in.
// Everything is computed in linear light with doubles and only basic operations and
// libm functions, so the same build renders the same bytes every time.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace art
{

constexpr double kPi = 3.14159265358979323846;

struct V2
{
    double x = 0, y = 0;
};

struct V3
{
    double x = 0, y = 0, z = 0;
};

inline V2 operator+ (V2 a, V2 b) { return { a.x + b.x, a.y + b.y }; }
inline V2 operator- (V2 a, V2 b) { return { a.x - b.x, a.y - b.y }; }
inline V2 operator* (V2 a, double s) { return { a.x * s, a.y * s }; }
inline double dot (V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
inline double length (V2 a) { return std::sqrt (dot (a, a)); }

inline V3 operator+ (V3 a, V3 b) { return { a.x + b.x, a.y + b.y, a.z + b.z }; }
inline V3 operator- (V3 a, V3 b) { return { a.x - b.x, a.y - b.y, a.z - b.z }; }
inline V3 operator* (V3 a, double s) { return { a.x * s, a.y * s, a.z * s }; }
inline double dot (V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 normalise (V3 a)
{
    const double l = std::sqrt (dot (a, a));
    return l > 0 ? a * (1.0 / l) : V3 { 0, 0, 1 };
}

inline double clamp01 (double v) { return std::clamp (v, 0.0, 1.0); }
inline double mix (double a, double b, double t) { return a + (b - a) * t; }
inline double smoothstep (double e0, double e1, double x)
{
    const double t = clamp01 ((x - e0) / (e1 - e0));
    return t * t * (3.0 - 2.0 * t);
}

// Linear-light colour; images are composed premultiplied.
struct Rgb
{
    double r = 0, g = 0, b = 0;
};

inline Rgb operator+ (Rgb a, Rgb b) { return { a.r + b.r, a.g + b.g, a.b + b.b }; }
inline Rgb operator* (Rgb a, double s) { return { a.r * s, a.g * s, a.b * s }; }
inline Rgb operator* (Rgb a, Rgb b) { return { a.r * b.r, a.g * b.g, a.b * b.b }; }
inline Rgb mix (Rgb a, Rgb b, double t) { return a + (b + a * -1.0) * t; }

inline double srgbToLinear (double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
}

inline double linearToSrgb (double c)
{
    c = clamp01 (c);
    return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow (c, 1.0 / 2.4) - 0.055;
}

// A colour as a designer writes it (0xRRGGBB, sRGB) in linear light.
inline Rgb hex (std::uint32_t rgb)
{
    return { srgbToLinear (((rgb >> 16) & 0xff) / 255.0),
             srgbToLinear (((rgb >> 8) & 0xff) / 255.0),
             srgbToLinear ((rgb & 0xff) / 255.0) };
}

//==============================================================================
// Seeded noise: integer hashing, so no random-number state and no clock.

inline std::uint32_t hash3 (std::int32_t x, std::int32_t y, std::uint32_t seed)
{
    std::uint32_t h = seed * 0x9e3779b9u;
    h ^= static_cast<std::uint32_t> (x) * 0x85ebca6bu;
    h = (h << 13) | (h >> 19);
    h ^= static_cast<std::uint32_t> (y) * 0xc2b2ae35u;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

// Uniform in [-1, 1).
inline double hashUnit (std::int32_t x, std::int32_t y, std::uint32_t seed)
{
    return (hash3 (x, y, seed) >> 8) * (2.0 / 16777216.0) - 1.0;
}

// Smooth value noise in [-1, 1].
inline double valueNoise (double x, double y, std::uint32_t seed)
{
    const double fx = std::floor (x), fy = std::floor (y);
    const auto ix = static_cast<std::int32_t> (fx), iy = static_cast<std::int32_t> (fy);
    const double tx = x - fx, ty = y - fy;
    const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const double a = hashUnit (ix, iy, seed), b = hashUnit (ix + 1, iy, seed);
    const double c = hashUnit (ix, iy + 1, seed), d = hashUnit (ix + 1, iy + 1, seed);
    return mix (mix (a, b, sx), mix (c, d, sx), sy);
}

inline double fbm (double x, double y, std::uint32_t seed, int octaves)
{
    double sum = 0, amp = 0.5, norm = 0;
    for (int i = 0; i < octaves; ++i)
    {
        sum += amp * valueNoise (x, y, seed + static_cast<std::uint32_t> (i) * 101u);
        norm += amp;
        x *= 2.03;
        y *= 2.03;
        amp *= 0.5;
    }
    return sum / norm;
}

// Brushed grain: u runs along the brush strokes, v across them (both in pixels). Long
// streaks of varying brightness with a little fine tooth, roughly in [-1, 1].
inline double brushedGrain (double u, double v, std::uint32_t seed)
{
    const double streaks = 0.55 * valueNoise (u / 260.0, v / 0.85, seed)
                         + 0.30 * valueNoise (u / 70.0, v / 0.5, seed + 7)
                         + 0.15 * valueNoise (u / 900.0, v / 3.0, seed + 13);
    const double tooth = 0.25 * valueNoise (u / 3.0, v / 0.6, seed + 29);
    return streaks + tooth;
}

//==============================================================================
// The studio: a big soft key light high on the upper left, a weaker strip light on the
// right, a dark room behind the camera. Image space: x right, y down, z towards the viewer.

inline const V3 kKeyLight = normalise ({ -0.55, -0.68, 0.72 });
inline const V3 kView { 0, 0, 1 };

inline V3 reflectView (V3 n)
{
    // reflect(-V, N) with V = (0, 0, 1)
    return normalise (n * (2.0 * n.z) - kView);
}

// What a mirror surface sees in direction r.
inline Rgb environment (V3 r)
{
    const double up = -r.y;
    // a dark floor, a sharp horizon, then a wall that brightens towards the ceiling
    const double room = up < 0 ? mix (0.035, 0.012, smoothstep (0.0, 0.6, -up))
                               : mix (0.03, 0.26, smoothstep (0.0, 0.05, up) * (0.45 + 0.55 * smoothstep (0.0, 0.9, up)));
    const double key = 2.4 * std::exp ((dot (r, kKeyLight) - 1.0) * 7.0);
    const double keyCore = 3.5 * std::exp ((dot (r, kKeyLight) - 1.0) * 40.0);
    const V3 strip = normalise ({ 0.85, -0.15, 0.5 });
    const double fill = 0.3 * std::exp ((dot (r, strip) - 1.0) * 22.0);
    const double camera = 1.0 - 0.6 * smoothstep (0.75, 1.0, r.z); // the dark room behind the lens
    // the lights are a touch warm, the room a touch cool
    return Rgb { 0.93, 0.97, 1.0 } * (room * camera)
         + Rgb { 1.0, 0.97, 0.92 } * ((key + keyCore + fill) * camera);
}

inline double diffuse (V3 n)
{
    return 0.12 + 0.88 * std::max (0.0, dot (n, kKeyLight));
}

inline double blinn (V3 n, double shininess)
{
    const V3 h = normalise (kKeyLight + kView);
    return std::pow (std::max (0.0, dot (n, h)), shininess);
}

// Polished metal: the environment tinted by the metal's colour.
inline Rgb chrome (V3 n, Rgb tint, double sharpness = 1.0)
{
    const Rgb env = environment (reflectView (n));
    const Rgb blurred = Rgb { 0.3, 0.3, 0.31 } * diffuse (n);
    return (env * sharpness + blurred * (1.0 - sharpness)) * tint;
}

// Paint, plastic, anodised or lacquered surfaces: coloured diffuse with a white
// reflection that grows towards grazing angles.
inline Rgb dielectric (V3 n, Rgb albedo, double gloss, double shininess)
{
    const double fresnel = 0.04 + 0.96 * std::pow (1.0 - std::max (0.0, n.z), 5.0);
    const Rgb env = environment (reflectView (n));
    return albedo * diffuse (n) + env * (gloss * fresnel) + Rgb { 1, 1, 1 } * (gloss * 0.6 * blinn (n, shininess));
}

// Anisotropic sheen of brushed or turned metal: bright where the half vector lies across
// the grain. t is the in-plane grain direction.
inline double grainSheen (V3 n, V2 t, double across, double along)
{
    const V3 h = normalise (kKeyLight + kView);
    const V3 tangent = normalise ({ t.x, t.y, -(n.x * t.x + n.y * t.y) / std::max (0.2, n.z) });
    const double ht = dot (h, tangent);
    const double hn = dot (h, n);
    return std::exp (-(ht * ht) / (across * across)) * std::exp (-((1 - hn) * (1 - hn)) / (along * along));
}

//==============================================================================
// Shape helpers: signed distances in pixels (negative inside).

inline double sdCircle (V2 p, V2 c, double r) { return length (p - c) - r; }

inline double sdRoundRect (V2 p, V2 c, V2 halfSize, double radius)
{
    const double qx = std::abs (p.x - c.x) - halfSize.x + radius;
    const double qy = std::abs (p.y - c.y) - halfSize.y + radius;
    const double outside = std::sqrt (std::max (qx, 0.0) * std::max (qx, 0.0) + std::max (qy, 0.0) * std::max (qy, 0.0));
    return outside + std::min (std::max (qx, qy), 0.0) - radius;
}

// A segment from a to b whose radius goes from ra at a to rb at b.
inline double sdTaperedSegment (V2 p, V2 a, V2 b, double ra, double rb)
{
    const V2 ab = b - a;
    const double h = clamp01 (dot (p - a, ab) / dot (ab, ab));
    return length (p - (a + ab * h)) - mix (ra, rb, h);
}

// Normal of a surface whose height rises by slope s along the in-plane direction d.
inline V3 slopeNormal (V2 d, double s)
{
    return normalise ({ -d.x * s, -d.y * s, 1.0 });
}

} // namespace art
