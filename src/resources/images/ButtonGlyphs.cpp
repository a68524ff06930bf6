#include "resources/images/ButtonGlyphs.h"

#include "ui/frame/FontStore.h"

#include <cmath>
#include <functional>
#include <limits>
#include <utility>

void ButtonGlyph::fill (juce::Graphics& g) const
{
    for (const auto& part : parts)
        g.fillPath (part);
}

void ButtonGlyph::fill (juce::Graphics& g, const juce::AffineTransform& transform) const
{
    for (const auto& part : parts)
        g.fillPath (part, transform);
}

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;

/** Where a horizontal line of this weight sits so that its core covers whole pixel rows: on a
    pixel's middle for an odd core, on a pixel boundary for an even one. */
float snapLine (float position, float weight)
{
    const auto core = juce::jmax (1, (int) std::lround (weight - 0.25f));
    return core % 2 == 1 ? std::floor (position) + 0.5f : std::round (position);
}

/** The drawing frame of one tile: its centre and the design-pixel unit. */
struct Tile
{
    float width, height, scale, weight;

    float centreX() const { return width * 0.5f; }
    float centreY() const { return height * 0.5f; }
    float px (float designPixels) const { return designPixels * scale; }
};

/** A symbol as first drawn, with the straight edges that must stay on the pixel grid when it is
    moved to the tile's centre. */
struct Drawn
{
    ButtonGlyph glyph;
    float row = std::numeric_limits<float>::quiet_NaN();    // y of a horizontal line or edge
    float rowWeight = 1.0f;                                 // its line weight; 0 for a filled edge
    float column = std::numeric_limits<float>::quiet_NaN(); // x of a vertical edge of a filled shape
    bool centreVertically = true;                           // words keep their capitals centred instead
};

/** Moves a symbol so that its ink is centred in the tile, then nudges it by less than a pixel so
    its marked line or edge lands on the pixel grid. */
ButtonGlyph centred (Drawn drawn, const Tile& t)
{
    juce::Rectangle<float> ink;
    for (const auto& part : drawn.glyph.parts)
        ink = ink.isEmpty() ? part.getBounds() : ink.getUnion (part.getBounds());

    auto dx = t.centreX() - ink.getCentreX();
    auto dy = drawn.centreVertically ? t.centreY() - ink.getCentreY() : 0.0f;

    if (! std::isnan (drawn.row))
        dy = (drawn.rowWeight > 0.0f ? snapLine (drawn.row + dy, drawn.rowWeight) : std::round (drawn.row + dy)) - drawn.row;
    if (! std::isnan (drawn.column))
        dx = std::round (drawn.column + dx) - drawn.column;

    for (auto& part : drawn.glyph.parts)
        part.applyTransform (juce::AffineTransform::translation (dx, dy));
    return drawn.glyph;
}

juce::Path stroked (const juce::Path& line, float weight)
{
    juce::Path outline;
    juce::PathStrokeType (weight, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (outline, line);
    return outline;
}

/** A curve through x = left .. right with y = curveY (u) for u = 0 .. 1, cut where it leaves the
    band [top, bottom] so that steep filter skirts end at the glyph's edge instead of running
    along it. */
juce::Path sampledCurve (float left, float right, float top, float bottom, const std::function<float (float)>& curveY)
{
    constexpr int steps = 64;
    juce::Path path;
    bool drawing = false;
    float previousX = left, previousY = curveY (0.0f);

    for (int i = 0; i <= steps; ++i)
    {
        const auto u = (float) i / (float) steps;
        const auto x = left + (right - left) * u;
        const auto y = curveY (u);
        const bool inside = y >= top && y <= bottom;

        if (inside && ! drawing)
        {
            // Enter exactly at the band's edge.
            auto startX = x, startY = y;
            if (i > 0)
            {
                const auto edge = previousY > bottom ? bottom : top;
                const auto t = (edge - previousY) / (y - previousY);
                startX = previousX + (x - previousX) * t;
                startY = edge;
            }
            path.startNewSubPath (startX, startY);
            if (i > 0)
                path.lineTo (x, y);
            drawing = true;
        }
        else if (inside)
        {
            path.lineTo (x, y);
        }
        else if (drawing)
        {
            const auto edge = y > bottom ? bottom : top;
            const auto t = (edge - previousY) / (y - previousY);
            path.lineTo (previousX + (x - previousX) * t, edge);
            drawing = false;
        }

        previousX = x;
        previousY = y;
    }
    return path;
}

//==============================================================================
// Equaliser curves: drawn from the magnitude responses they stand for, on a log-frequency axis.

Drawn shelfGlyph (const Tile& t, bool lowShelf)
{
    const auto halfWidth = t.px (8.5f);
    const auto rise = (float) std::round (t.px (7.5f));
    const auto upper = t.centreY() - rise * 0.5f;
    const auto lower = upper + rise;

    // A shelf's step in dB is a smooth S between two plateaus.
    auto curve = sampledCurve (t.centreX() - halfWidth, t.centreX() + halfWidth, upper - 1.0f, lower + 1.0f,
                               [=] (float u)
                               {
                                   const auto s = 0.5f + 0.5f * std::tanh ((u - 0.5f) * 7.0f);
                                   return lowShelf ? upper + rise * s : lower - rise * s;
                               });
    return { { { stroked (curve, t.weight) }, t.weight }, upper, t.weight };
}

Drawn bellGlyph (const Tile& t, float width)
{
    const auto halfWidth = t.px (8.5f);
    const auto height = (float) std::round (t.px (8.0f));
    const auto base = t.centreY() + height * 0.5f;

    // A Gaussian lifted so that it meets the base line exactly at both ends.
    const auto edge = std::exp (-0.125f / (width * width));
    auto curve = sampledCurve (t.centreX() - halfWidth, t.centreX() + halfWidth, base - height - 1.0f, base + 1.0f,
                               [=] (float u)
                               {
                                   const auto d = u - 0.5f;
                                   const auto g = (std::exp (-0.5f * d * d / (width * width)) - edge) / (1.0f - edge);
                                   return base - height * g;
                               });
    return { { { stroked (curve, t.weight) }, t.weight }, base, t.weight };
}

/** High- and low-pass slopes: dB of the response over five octaves, 30 dB to the glyph's depth;
    a skirt that reaches the depth ends there. */
Drawn passGlyph (const Tile& t, const std::function<float (float octaves)>& responseDb, float cornerU)
{
    const auto halfWidth = t.px (8.5f);
    const auto depth = (float) std::round (t.px (9.0f));
    const auto passBand = t.centreY() - depth * 0.5f;
    const auto bottom = passBand + depth;
    const auto top = passBand - depth * 0.25f;

    auto curve = sampledCurve (t.centreX() - halfWidth, t.centreX() + halfWidth, top, bottom,
                               [=] (float u)
                               {
                                   const auto octaves = (u - cornerU) * 5.0f;
                                   return passBand - responseDb (octaves) * depth / 30.0f;
                               });
    return { { { stroked (curve, t.weight) }, t.weight }, passBand, t.weight };
}

float butterworthDb (float frequencyRatio, int order)
{
    return -10.0f * std::log10 (1.0f + std::pow (frequencyRatio, 2.0f * (float) order));
}

Drawn highPassGlyph (const Tile& t, bool bump)
{
    if (! bump)
        return passGlyph (t, [] (float octaves) { return butterworthDb (std::exp2 (-octaves), 2); }, 0.5f);

    // Second order with a resonant peak of about +6 dB at the corner.
    return passGlyph (t,
                      [] (float octaves)
                      {
                          const auto r = std::exp2 (octaves);
                          const auto q = 2.0f;
                          const auto re = 1.0f - r * r, im = r / q;
                          return 20.0f * std::log10 (r * r / std::sqrt (re * re + im * im));
                      },
                      0.5f);
}

Drawn lowPassGlyph (const Tile& t, bool steep)
{
    if (steep)
        return passGlyph (t, [] (float octaves) { return butterworthDb (std::exp2 (octaves), 4); }, 0.55f);

    return passGlyph (t, [] (float octaves) { return butterworthDb (std::exp2 (octaves), 1); }, 0.4f);
}

Drawn tiltGlyph (const Tile& t, bool vShape)
{
    const auto halfWidth = t.px (8.0f);
    const auto halfHeight = t.px (4.5f);
    const auto cx = t.centreX(), cy = t.centreY();

    juce::Path line;
    if (vShape)
    {
        line.startNewSubPath (cx - halfWidth, cy - halfHeight);
        line.lineTo (cx, cy + halfHeight);
        line.lineTo (cx + halfWidth, cy - halfHeight);
        return { { { stroked (line, t.weight) }, t.weight } };
    }

    line.startNewSubPath (cx - halfWidth, cy + halfHeight);
    line.lineTo (cx + halfWidth, cy - halfHeight);

    // The pivot the tilt turns around.
    juce::Path pivot;
    const auto radius = t.weight * 1.25f;
    pivot.addEllipse (cx - radius, cy - radius, radius * 2.0f, radius * 2.0f);
    return { { { stroked (line, t.weight), pivot }, t.weight } };
}

//==============================================================================
// Other symbols.

Drawn powerGlyph (const Tile& t)
{
    const auto radius = t.px (4.0f);
    const auto cx = t.centreX();
    const auto cy = t.centreY();
    const auto gap = 0.68f;

    juce::Path ring;
    ring.addCentredArc (cx, cy, radius, radius, 0.0f, gap, twoPi - gap, true);

    juce::Path bar;
    bar.startNewSubPath (cx, cy - radius * 1.18f);
    bar.lineTo (cx, cy - radius * 0.18f);

    return { { { stroked (ring, t.weight), stroked (bar, t.weight) }, t.weight } };
}

/** A wave that sets in late: a flat stretch, then one period of a sine. */
Drawn phaseLagGlyph (const Tile& t)
{
    const auto halfWidth = t.px (7.5f);
    const auto amplitude = t.px (3.0f);
    const auto level = t.centreY();
    const auto left = t.centreX() - halfWidth;
    const auto right = t.centreX() + halfWidth;
    const auto onset = 0.3f;

    auto wave = sampledCurve (left, right, level - amplitude - 1.0f, level + amplitude + 1.0f,
                              [=] (float u)
                              {
                                  if (u <= onset)
                                      return level;
                                  return level - amplitude * std::sin (twoPi * (u - onset) / (1.0f - onset));
                              });
    return { { { stroked (wave, t.weight) }, t.weight }, level, t.weight };
}

/** A filled triangle with softened corners pointing along (dx, dy), one of the four axes. */
Drawn arrowGlyph (const Tile& t, int dx, int dy)
{
    const bool horizontal = dx != 0;
    const auto length = t.px (horizontal ? 5.5f : 5.0f);
    const auto halfBase = t.px (horizontal ? 4.5f : 5.0f);
    const auto cx = t.centreX(), cy = t.centreY();

    // Tip and base centre along the arrow's axis.
    const juce::Point<float> axis ((float) dx, (float) dy);
    const juce::Point<float> across ((float) -dy, (float) dx);
    const juce::Point<float> centre (cx, cy);
    const auto tip = centre + axis * (length * 0.5f);
    const auto baseCentre = centre - axis * (length * 0.5f);

    juce::Path triangle;
    triangle.addTriangle (tip, baseCentre + across * halfBase, baseCentre - across * halfBase);
    Drawn drawn { { { triangle.createPathWithRoundedCorners (t.px (0.9f)) }, t.weight } };
    // The base is the one straight edge: keep it on a pixel boundary.
    if (horizontal)
        drawn.column = baseCentre.x;
    else
    {
        drawn.row = baseCentre.y;
        drawn.rowWeight = 0.0f;
    }
    return drawn;
}

/** The "hide bottom section" handle: a chevron between two short rules, pointing up while the
    section shows (a click folds it away) and down while it is hidden. */
Drawn foldGlyph (const Tile& t, bool pointsDown)
{
    const auto halfChevron = t.px (4.5f);
    const auto chevronHeight = t.px (4.5f);
    const auto gap = t.px (4.0f);
    const auto rule = t.px (8.0f);
    const auto cx = t.centreX();
    const auto level = t.centreY();

    const auto tipY = pointsDown ? level + chevronHeight * 0.5f : level - chevronHeight * 0.5f;
    const auto armsY = pointsDown ? level - chevronHeight * 0.5f : level + chevronHeight * 0.5f;

    juce::Path chevron;
    chevron.startNewSubPath (cx - halfChevron, armsY);
    chevron.lineTo (cx, tipY);
    chevron.lineTo (cx + halfChevron, armsY);

    juce::Path rules;
    rules.startNewSubPath (cx - halfChevron - gap - rule, level);
    rules.lineTo (cx - halfChevron - gap, level);
    rules.startNewSubPath (cx + halfChevron + gap, level);
    rules.lineTo (cx + halfChevron + gap + rule, level);

    return { { { stroked (chevron, t.weight), stroked (rules, t.weight) }, t.weight }, level, t.weight };
}

/** A word in the semibold face, letter-spaced like an engraved legend, its capitals centred in
    the tile on a whole-pixel base line; shrunk to fit where the tile is narrow. */
Drawn textGlyph (const Tile& t, const juce::String& text, float designHeight)
{
    const auto tracking = 0.06f;
    auto font = getSemiBoldFont (t.px (designHeight));
    font.setExtraKerningFactor (tracking);

    const auto room = t.width - t.px (5.0f);
    const auto natural = font.getStringWidthFloat (text) - font.getHeight() * tracking;
    if (natural > room)
        font.setHeight (font.getHeight() * room / natural);

    juce::GlyphArrangement capital;
    capital.addLineOfText (font, "H", 0.0f, 0.0f);
    juce::Path capitalShape;
    capital.createPath (capitalShape);
    const auto capHeight = capitalShape.getBounds().getHeight();

    juce::GlyphArrangement line;
    line.addLineOfText (font, text, 0.0f, 0.0f);
    juce::Path shape;
    line.createPath (shape);

    const auto ink = shape.getBounds();
    const auto baseLine = std::round (t.centreY() + capHeight * 0.5f);
    shape.applyTransform (juce::AffineTransform::translation (t.centreX() - ink.getCentreX(), baseLine));

    // Stems of the semibold face are about a seventh of the capital height.
    Drawn drawn { { { shape }, capHeight / 7.0f } };
    drawn.centreVertically = false;
    return drawn;
}
} // namespace

ButtonGlyph makeButtonGlyph (const juce::String& baseName, int width, int height, float scale, bool down)
{
    const Tile t { (float) width, (float) height, scale, 1.5f * scale };

    const std::pair<const char*, std::function<Drawn()>> symbols[] = {
        { "on", [&] { return powerGlyph (t); } },
        { "hp_3", [&] { return highPassGlyph (t, false); } },
        { "hp_bump", [&] { return highPassGlyph (t, true); } },
        { "lp_1", [&] { return lowPassGlyph (t, false); } },
        { "lp_2", [&] { return lowPassGlyph (t, true); } },
        { "lowshelf", [&] { return shelfGlyph (t, true); } },
        { "highshelf", [&] { return shelfGlyph (t, false); } },
        { "bell", [&] { return bellGlyph (t, 0.14f); } },
        { "bell_narrow", [&] { return bellGlyph (t, 0.08f); } },
        { "bell_wide", [&] { return bellGlyph (t, 0.22f); } },
        { "eqsat", [&] { return textGlyph (t, "EQ SAT", 12.0f); } },
        { "bypass", [&] { return textGlyph (t, "BYPASS", 11.5f); } },
        { "auto", [&] { return textGlyph (t, "AUTO", 11.0f); } },
        { "right", [&] { return arrowGlyph (t, 1, 0); } },
        { "left", [&] { return arrowGlyph (t, -1, 0); } },
        { "up", [&] { return arrowGlyph (t, 0, -1); } },
        { "down", [&] { return arrowGlyph (t, 0, 1); } },
        { "phaselag", [&] { return phaseLagGlyph (t); } },
        { "tilt_lin", [&] { return tiltGlyph (t, false); } },
        { "tilt_v", [&] { return tiltGlyph (t, true); } },
        { "hideBottomBarButton", [&] { return foldGlyph (t, down); } },
    };

    for (const auto& symbol : symbols)
        if (baseName == symbol.first)
            return centred (symbol.second(), t);
    return {};
}
