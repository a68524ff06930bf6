/*
 * Turns an owner's points into one pixel height per column and paints that curve in pieces. New
 * points enter through setPoints, which prepares logarithms and tangents and then calls rebuild.
 * That samples the curve from left to right and lets repaintMovedStrips compare it with the
 * previous one, so that the strips that moved are invalidated. The fill, stroke, accent and margin
 * setters go through rebuild as well, which returns at once until a first valid set of points has
 * arrived. Painting reads the stored columns and never the owner's arrays.
 */
#include "ui/frame/PlotLayer.h"

#include "analysis/MonotoneCubic.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Room for 3284 line segments per path, so that a curve across a wide display never reallocates.
constexpr int pathCoordinateRoom = 9852;
constexpr double pointLimit = 100000.0;
} // namespace

PlotLayer::PlotLayer()
{
    for (auto* paths : { &strokePaths, &fillPaths })
        for (auto& path : *paths)
            path.preallocateSpace (pathCoordinateRoom);
}

//==============================================================================
void PlotLayer::setPoints (const double* x, const double* y, int count)
{
    // The frequencies are known by their array: their logarithms are taken only when it changes.
    if (x != xPoints || count != pointCount)
    {
        const auto n = (size_t) juce::jmax (0, count);
        logX.resize (n);
        yValues.resize (n);
        tangents.resize (n);

        for (size_t i = 0; i < n; ++i)
            logX[i] = std::log (x[i]);
    }

    xPoints = x;
    yPoints = y;
    pointCount = count;

    // The comparisons are negated so that a NaN, which compares false with everything, is refused
    // too. One refused point ends the call before a value is copied or the layer is shown.
    for (int i = 0; i < count; ++i)
        if (! (std::abs (x[i]) < pointLimit) || ! (std::abs (y[i]) < pointLimit))
            return;

    // With byte-identical values the stored tangents serve again, yet the columns are recomputed,
    // since size, range or offset may have changed. Before the first accepted set this way is
    // closed: freshly sized values are zero, so an all-zero curve would match them and stay
    // hidden.
    if (! notReady && count > 0 && std::memcmp (yValues.data(), y, sizeof (double) * (size_t) count) == 0)
    {
        rebuild();
        return;
    }

    std::copy (y, y + juce::jmax (0, count), yValues.begin());
    computeTangents();

    // Cleared before the rebuild, which does nothing while it is set.
    notReady = false;
    setVisible (true);
    rebuild();
}

// Finds one slope per point, in value per unit of log frequency. The monotone and flat modes
// return directly; the others fill the inner points and share the end rule at the bottom. A single
// point has no secant and is left alone.
void PlotLayer::computeTangents()
{
    const int n = (int) yValues.size();

    if (n < 2 || tangentMode > 5)
        return;

    const auto& lx = logX;
    const auto& y = yValues;
    // Slope from point k to k + 1, so k may be n - 2 at most. Neighbouring points need different
    // logarithms, or the divisor is zero.
    auto secant = [&] (int k) { return (y[(size_t) k + 1] - y[(size_t) k]) / (lx[(size_t) k + 1] - lx[(size_t) k]); };
    auto& t = tangents;

    switch (tangentMode)
    {
        case 4:
            computeMonotoneTangents (logX, yValues, tangents);
            return;

        case 5:
            std::fill (t.begin(), t.end(), 0.0);
            return;

        case 2:
            // The spacing plays no part here: logarithms 0, 1, 3 with values 0, 2, 10 have secants
            // 2 and 4, so the middle slope is 3.
            for (int i = 1; i < n - 1; ++i)
                t[(size_t) i] = (secant (i - 1) + secant (i)) * 0.5;
            break;

        case 3:
            for (int i = 1; i < n - 1; ++i)
            {
                // h1 is negative, as it points to the left neighbour. The same three points give
                // h1 = -1, h2 = 2 and (1 * 8 - 4 * -2) / 6, about 2.67: the nearer neighbour
                // weighs more.
                const double h1 = lx[(size_t) i - 1] - lx[(size_t) i];
                const double h2 = lx[(size_t) i + 1] - lx[(size_t) i];
                t[(size_t) i] = (h1 * h1 * (y[(size_t) i + 1] - y[(size_t) i]) - h2 * h2 * (y[(size_t) i - 1] - y[(size_t) i]))
                              / ((h1 - h2) * h1 * h2);
            }
            break;

        default:
            // The point's own value is skipped: those three points give 10 / 3, about 3.33.
            for (int i = 1; i < n - 1; ++i)
                t[(size_t) i] = (y[(size_t) i + 1] - y[(size_t) i - 1]) / (lx[(size_t) i + 1] - lx[(size_t) i - 1]);
            break;
    }

    // The three-point rule has no left neighbour at the first point: its secant serves, as for
    // the other rules.
    t[0] = secant (0);
    t[(size_t) n - 1] = secant (n - 2);
}

//==============================================================================
double PlotLayer::valueAtColumn (double u, int& segment) const
{
    // The caller keeps segment between columns and asks for rising u, so the search only moves
    // forward and a whole width costs one pass over the points.
    const int n = (int) yValues.size();

    if (! interpolate)
    {
        if (n < 1)
            return 0.0;

        // On a tie the later point wins: between points at 1 and 3, a column at 2 takes the one at
        // 3.
        while (segment + 1 < n && std::abs (logX[(size_t) segment + 1] - u) <= std::abs (logX[(size_t) segment] - u))
            ++segment;

        return yValues[(size_t) segment];
    }

    if (n < 2)
        return 0.0;

    while (segment + 1 < n && logX[(size_t) segment + 1] <= u)
        ++segment;

    // Past the last point the final segment stays in use: with 10 points segment can reach 9, but
    // k stops at 8. Columns outside the points thus go to the first or last segment with an offset
    // below 0 or above h.
    const auto k = (size_t) juce::jmin (segment, n - 2);
    const double h = logX[k + 1] - logX[k];
    return evaluateCubicHermite (yValues[k], yValues[k + 1], tangents[k], tangents[k + 1], h, u - logX[k]);
}

void PlotLayer::rebuild()
{
    if (notReady)
        return;

    const int width = juce::jmax (0, getWidth());
    const int height = getHeight();
    pixelCurve.resize ((size_t) width);

    const double span = (double) logXMax - (double) logXMin;
    // Only the distance between yMin and yMax enters the scale; where zero sits is settled below
    // by the centre and the offset.
    const double pixelsPerValue = (double) height / ((double) yMax - (double) yMin);
    int segment = 0;

    for (int i = 0; i < width; ++i)
    {
        // The span is divided by the width, not by width - 1, so the last column lies one step
        // before logXMax.
        const double u = (double) logXMin + (double) i * span / (double) width;
        double p = valueAtColumn (u, segment) * pixelsPerValue;

        // Values are measured from the vertical centre, positive upwards.
        if (flipY)
            p = (double) height / 2.0 - p;

        // buildCurvePath takes the 1 off again. With height 240, range -12 to 12, no offset and no
        // negation, a value of 6 is 60 pixels, flips to 120 - 60 = 60, is stored as 61 and drawn
        // at 60.
        p += (double) yOffset + 1.0;

        // Negation comes last, so it mirrors the offset too.
        if (negateY)
            p = -p;

        pixelCurve[(size_t) i] = (float) p;
    }

    // Has to run before the lines below, which overwrite the old columns and clear the flags it
    // reads.
    repaintMovedStrips (width, height);

    previousPixelCurve = pixelCurve;
    geometryChanged = false;
    accentGeometryChanged = false;
}

void PlotLayer::repaintMovedStrips (int width, int height)
{
    // After a change of width the old columns have no counterparts, so the old curve is taken to
    // lie along the bottom edge.
    if (previousPixelCurve.size() != pixelCurve.size())
        previousPixelCurve.assign (pixelCurve.size(), (float) height);

    const int strips = juce::jlimit (1, maxRepaintStrips, repaintStrips);
    const int stripWidth = width / strips;
    // New margins or a new accent recolour columns that did not move, which the comparison below
    // would miss.
    const bool everyStrip = fillEnabled || geometryChanged || accentGeometryChanged;

    for (int s = 0; s < strips; ++s)
    {
        const int first = s * stripWidth;
        // The last strip takes the remainder: 805 columns in 8 strips make seven of 100 and one of
        // 105.
        const int last = s == strips - 1 ? width - 1 : first + stripWidth - 1;

        // With fewer columns than strips the strip width is 0, and all but the last strip are
        // empty.
        if (last < first)
            continue;

        bool moved = everyStrip;
        float top = std::numeric_limits<float>::max();
        float bottom = std::numeric_limits<float>::lowest();

        for (int i = first; i <= last; ++i)
        {
            const float now = pixelCurve[(size_t) i];
            const float before = previousPixelCurve[(size_t) i];
            moved = moved || std::abs (now - before) > 0.05f;
            top = juce::jmin (top, now);
            bottom = juce::jmax (bottom, now);

            // A fill reaches down from the curve, so where it was matters as well.
            if (fillEnabled)
            {
                top = juce::jmin (top, before);
                bottom = juce::jmax (bottom, before);
            }
        }

        if (! moved)
            continue;

        // The columns mark the middle of the outline, so its thickness and a few pixels more are
        // added on both sides.
        top -= strokeThickness + 3.0f;
        bottom += strokeThickness + 3.0f;

        const int y0 = (int) std::floor (top);
        // Reaches one column beyond the strip on either side, where the line joins its neighbours.
        const auto area = juce::Rectangle<int> (first - 1, y0, last - first + 3, (int) std::ceil (bottom) - y0);
        repaint (area);

        auto& stored = stripRects[(size_t) s];

        // The outline painted earlier still stands in the old area and has to be erased there.
        if (stored != area && ! stored.isEmpty())
            repaint (stored);

        // Kept one pixel taller above and below than the area requested, so the next erasure
        // reaches slightly further.
        stored = juce::Rectangle<int> (area.getX(), area.getY() - 1, juce::jmax (0, area.getWidth()), area.getHeight() + 2);
    }
}

//==============================================================================
void PlotLayer::update (bool repaintNow)
{
    // Putting the old curve on the bottom edge makes columns away from that edge count as moved,
    // so a new style is repainted although the curve stands still.
    previousPixelCurve.assign ((size_t) juce::jmax (0, getWidth()), (float) getHeight());
    rebuild();

    if (repaintNow)
        repaint();
}

void PlotLayer::setFill (bool enabled, juce::Colour colour)
{
    // Equal settings stop here, as update would otherwise invalidate strips on every call.
    if (enabled == fillEnabled && colour == fillColour)
        return;

    fillEnabled = enabled;
    fillColour = colour;
    update (false);
}

void PlotLayer::setStroke (bool enabled, float thickness, juce::Colour colour)
{
    if (enabled == strokeEnabled && thickness == strokeThickness && colour == strokeColour)
        return;

    strokeEnabled = enabled;
    strokeThickness = thickness;
    strokeColour = colour;
    update (false);
}

void PlotLayer::setInterpolation (int newTangentMode, bool shouldInterpolate)
{
    // Nothing is recomputed here: the mode acts when setPoints next takes changed values, the
    // switch at the next rebuild.
    tangentMode = newTangentMode;
    interpolate = shouldInterpolate;
}

void PlotLayer::setAccent (juce::Colour colour, int leftInset, int rightInset, int leftFade, int rightFade)
{
    accentEnabled = true;
    accentColour = colour;
    accentLeftInset = leftInset;
    accentRightInset = rightInset;
    requestedLeftFade = leftFade;
    requestedRightFade = rightFade;
    // Fitting marks the accent as changed, which the rebuild after it needs to repaint strips
    // whose curve did not move.
    refitAccent();
    rebuild();
}

void PlotLayer::refitAccent()
{
    // The fades shrink, never below 0, when the band and its fades are wider than the layer; the
    // requested widths are kept, so that a wider layer gets them back.
    const int excess = getWidth() - (accentLeftInset + requestedLeftFade + requestedRightFade + accentRightInset);
    accentLeftFade = requestedLeftFade;
    accentRightFade = requestedRightFade;

    // Half of the shortage comes off either fade: width 100 with insets of 10 and fades of 50
    // lacks 20 pixels, so both fades become 40.
    if (excess < 0)
    {
        accentLeftFade = juce::jmax (0, requestedLeftFade + excess / 2);
        accentRightFade = juce::jmax (0, requestedRightFade + excess / 2);
    }

    const int requestedSum = requestedLeftFade + requestedRightFade;
    const int fittedSum = accentLeftFade + accentRightFade;
    accentFitRatio = fittedSum == requestedSum || requestedSum == 0 ? 1.0f : (float) fittedSum / (float) requestedSum;
    accentGeometryChanged = true;
}

void PlotLayer::setMargins (int fadeIn, int fadeOut, int spare, int newStartX)
{
    // A non-zero endMargin means that startX holds a substitute for a narrow layer, so even equal
    // arguments are worked out again.
    if (fadeIn == fadeInWidth && fadeOut == fadeOutWidth && spare == spareMargin && newStartX == startX && endMargin == 0)
        return;

    fadeInWidth = juce::jmax (fadeIn, 0);
    fadeOutWidth = juce::jmax (fadeOut, 0);
    spareMargin = spare;

    const int width = getWidth();

    if (width < newStartX)
    {
        // A layer narrower than the start column gets the same margin on both sides: width 100 and
        // start 150 give 100 - 75 = 25.
        startX = width - newStartX / 2;
        endMargin = startX;
    }
    else
    {
        startX = newStartX;
        endMargin = 0;
    }

    // The width may have changed since the accent was last fitted.
    if (accentEnabled)
        refitAccent();

    geometryChanged = true;
    rebuild();
}

//==============================================================================
void PlotLayer::buildCurvePath (juce::Path& path, int from, int to, bool openStroke) const
{
    path.clear();

    // The path stays empty here, which paint takes as a piece to skip.
    if (notReady || from >= to || to > (int) pixelCurve.size())
        return;

    const auto& v = pixelCurve;

    // A column on the straight line through its neighbours adds nothing; the ends of a piece have
    // a missing neighbour and always count.
    auto isFlat = [&] (int c)
    {
        const float prev = c > from ? v[(size_t) c - 1] : sentinel;
        const float next = c + 1 < to ? v[(size_t) c + 1] : sentinel;
        // Heights 10, 12, 14 give 0, so the middle column is dropped; 10, 12, 15 give 1 and it
        // stays.
        return std::abs (prev - 2.0f * v[(size_t) c] + next) <= flatTolerance;
    };

    path.startNewSubPath ((float) from, v[(size_t) from] - 1.0f);
    path.lineTo ((float) from, v[(size_t) from] - 1.0f);

    for (int c = from + 1; c < to; ++c)
        if (! isFlat (c))
            path.lineTo ((float) c, v[(size_t) c] - 1.0f);

    if (openStroke)
        return;

    // getBottom counts from the parent's top, so it equals the layer's height only while the layer
    // sits at y = 0, where Plot puts it.
    const auto bottom = (float) getBottom();
    path.lineTo ((float) (to - 1), bottom);
    path.lineTo ((float) from, bottom);
    path.closeSubPath();
}

// Begins with the plain stroke colour, lays the accent over it and applies the edge fades last, so
// that the accent fades along with the rest.
juce::ColourGradient PlotLayer::makeStrokeGradient (int width) const
{
    const auto w = (float) width;
    juce::ColourGradient gradient (strokeColour, 0.0f, 0.0f, strokeColour, w, 0.0f, false);

    auto addIfInside = [&gradient] (double position, juce::Colour colour)
    {
        if (position > 0.0 && position < 1.0)
            gradient.addColour (position, colour);
    };

    if (accentEnabled && (w - (float) accentRightInset) / w >= 0.0f && (float) accentLeftInset / w <= 1.0f
        && startX < width - endMargin)
    {
        // With width 200, insets of 20 and fades of 40 the stops fall at 0.1, 0.3, 0.7 and 0.9,
        // and the accent is full between the middle two.
        const double q0 = accentLeftInset / (double) w;
        const double q1 = (accentLeftInset + accentLeftFade) / (double) w;
        const double q2 = (width - accentRightInset - accentRightFade) / (double) w;
        const double q3 = (width - accentRightInset) / (double) w;

        const auto at = [&gradient] (double q) { return gradient.getColourAtPosition (q); };
        // All four colours are read before a stop is added, because a new stop changes what later
        // readings return.
        const auto c0 = at (q0), c1 = at (q1), c2 = at (q2), c3 = at (q3);
        addIfInside (q0, c0);
        addIfInside (q1, accentColour.withAlpha (c1.getAlpha()));
        addIfInside (q2, accentColour.withAlpha (c2.getAlpha()));
        addIfInside (q3, c3);
    }

    // Curve start, end of fade-in, start of fade-out and curve end as shares of the width: width
    // 200, start 10, fades of 30 and 20 and no end margin give 0.05, 0.2, 0.9 and 1.
    const double p0 = startX / (double) w;
    const double pA = (startX + fadeInWidth) / (double) w;
    const double pB = (width - endMargin - fadeOutWidth) / (double) w;
    const double pE = (width - endMargin) / (double) w;

    // Read before the ends turn clear, which would lower the alpha found here.
    const auto colourA = gradient.getColourAtPosition (pA);
    const auto colourB = gradient.getColourAtPosition (pB);

    const bool fadesIn = fadesInFromLeft(), fadesOut = fadesOutToRight();

    for (int i = 0; i < gradient.getNumColours(); ++i)
        if ((gradient.getColourPosition (i) == 0.0 && fadesIn) || (gradient.getColourPosition (i) == 1.0 && fadesOut))
            gradient.setColour (i, gradient.getColour (i).withAlpha ((juce::uint8) 0));

    gradient.addColour (pA, colourA);
    gradient.addColour (pB, colourB);
    if (fadesIn)
        gradient.addColour (p0, colourA.withAlpha ((juce::uint8) 0));
    if (fadesOut)
        gradient.addColour (pE, colourB.withAlpha ((juce::uint8) 0));

    // Accent stops inside a fade still carry their full alpha and are scaled here. With p0 = 0.05
    // and pA = 0.2, a stop at 0.1 is a third of the way in and gets 85. The factor just under 256
    // truncates to 255 at most, and a stop strictly inside a fade keeps its divisor from being
    // zero.
    for (int i = 0; i < gradient.getNumColours(); ++i)
    {
        const double r = gradient.getColourPosition (i);
        const auto colour = gradient.getColour (i);

        if (r < p0 || r > pE)
            gradient.setColour (i, colour.withAlpha ((juce::uint8) 0));
        else if (r < pA)
            gradient.setColour (i, colour.withAlpha ((juce::uint8) (255.996 * (r - p0) / (pA - p0))));
        else if (r > pB)
            gradient.setColour (i, colour.withAlpha ((juce::uint8) (255.996 * (r - pE) / (pB - pE))));
    }

    return gradient;
}

void PlotLayer::paint (juce::Graphics& g)
{
    const int width = getWidth();

    // After a resize the columns no longer match the width, so nothing is drawn until a rebuild.
    if (! isVisible() || (int) pixelCurve.size() != width || width <= 0)
        return;

    const int w5 = width / pathPieces;
    auto pieceEnd = [&] (int piece, bool outline)
    {
        // Neighbouring pieces share a column, which closes the joint: at width 500 the first
        // covers columns 0 to 100 and the second starts at 100.
        if (piece < pathPieces - 1)
            return (piece + 1) * w5 + 1;

        return outline ? width - 1 : width;
    };

    if (fillEnabled)
    {
        // The fill's own colour at zero alpha, so a fade changes opacity but not hue.
        const auto clear = fillColour.withAlpha ((juce::uint8) 0);
        juce::ColourGradient gradient (fadesInFromLeft() ? clear : fillColour, (float) startX, 0.0f,
                                       fadesOutToRight() ? clear : fillColour, (float) (width - endMargin), 0.0f, false);
        gradient.addColour ((startX + fadeInWidth) / (double) width, fillColour);
        gradient.addColour ((width - endMargin - fadeOutWidth) / (double) width, fillColour);
        g.setGradientFill (gradient);

        for (int piece = 0; piece < pathPieces; ++piece)
        {
            auto& path = fillPaths[(size_t) piece];
            buildCurvePath (path, piece * w5, pieceEnd (piece, false), false);

            if (! path.isEmpty())
                g.fillPath (path);
        }
    }

    if (strokeEnabled)
    {
        // One gradient spans the whole width, so the colours run on across the pieces.
        g.setGradientFill (makeStrokeGradient (width));
        const juce::PathStrokeType stroke (strokeThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
        // Dashes and gaps are as long as the line is thick.
        const float dash[] = { strokeThickness, strokeThickness };

        for (int piece = 0; piece < pathPieces; ++piece)
        {
            auto& path = strokePaths[(size_t) piece];
            buildCurvePath (path, piece * w5, pieceEnd (piece, true), true);

            if (path.isEmpty())
                continue;

            // Either call replaces the centre line with the area of its stroke, which is why the
            // path is filled afterwards.
            if (dashed)
                stroke.createDashedStroke (path, path, dash, 2);
            else
                stroke.createStrokedPath (path, path);

            g.fillPath (path);
        }
    }
}
