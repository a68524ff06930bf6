#pragma once

#include "ui/frame/Plot.h"

#include <array>
#include <vector>

/** One curve of a Plot: the owner's points (frequency, value) interpolated to one value per pixel
    column and painted as a filled area with a horizontal fade and/or an outline, optionally with
    an accent colour over a band of the width.

    Tuned for curves refreshed at the editor's frame rate: points are converted to pixels only when
    they change, only the vertical strips in which the curve moved are repainted, and the paths
    keep their storage between paints. */
class PlotLayer : public PlotLayerBase
{
public:
    PlotLayer();

    /** Takes the owner's arrays (kept, not copied: the owner keeps them alive and unchanged
        between calls). A point with |x| or |y| of 100000 or more, or a NaN, leaves the curve as it
        was. */
    void setPoints (const double* x, const double* y, int count);

    /** Fade-in and fade-out widths of the fill and outline, and the column the curve starts at. */
    void setMargins (int fadeIn, int fadeOut, int spare, int newStartX);

    /** After a change of colours or style: every strip counts as moved. */
    void update (bool repaintNow) override;
    void rebuild() override;
    void paint (juce::Graphics& g) override;

    void setFill (bool enabled, juce::Colour colour);
    void setStroke (bool enabled, float thickness, juce::Colour colour);
    void setDashed (bool shouldBeDashed) { dashed = shouldBeDashed; }

    /** Tangents: 0 and 1 central differences, 2 mean of the neighbouring secants, 3 three-point
        parabola, 4 monotone, 5 flat, above 5 left as they are. Without interpolation each column
        takes its nearest point's value. */
    void setInterpolation (int newTangentMode, bool shouldInterpolate);

    /** An outline colour over the band between the insets, reached through linear fades. */
    void setAccent (juce::Colour colour, int leftInset, int rightInset, int leftFade, int rightFade);

    /** Whether the accent already stands as setAccent with these values would put it, so a
        caller refreshing at frame rate can skip the rebuild. */
    bool hasAccent (juce::Colour colour, int leftInset, int rightInset, int leftFade, int rightFade) const noexcept
    {
        return accentEnabled && accentColour == colour && accentLeftInset == leftInset && accentRightInset == rightInset
               && requestedLeftFade == leftFade && requestedRightFade == rightFade;
    }

    /** Builds one piece [from, to) of the curve: an open outline, or an area closed along the
        layer's bottom edge. Columns on a straight line between their neighbours are left out. */
    void buildCurvePath (juce::Path& path, int from, int to, bool openStroke) const;

    bool isFillEnabled() const noexcept { return fillEnabled; }
    juce::Colour getFillColour() const noexcept { return fillColour; }
    bool isStrokeEnabled() const noexcept { return strokeEnabled; }
    float getStrokeThickness() const noexcept { return strokeThickness; }
    juce::Colour getStrokeColour() const noexcept { return strokeColour; }
    bool isDashed() const noexcept { return dashed; }
    int getTangentMode() const noexcept { return tangentMode; }
    int getFadeInWidth() const noexcept { return fadeInWidth; }
    int getFadeOutWidth() const noexcept { return fadeOutWidth; }

    const std::vector<float>& getPixelCurve() const noexcept { return pixelCurve; }
    const std::vector<double>& getTangents() const noexcept { return tangents; }
    bool isReady() const noexcept { return ! notReady; }

    static constexpr int pathPieces = 5;
    static constexpr int maxRepaintStrips = 32;

private:
    double valueAtColumn (double u, int& segment) const;
    void computeTangents();
    void refitAccent();
    void repaintMovedStrips (int width, int height);
    juce::ColourGradient makeStrokeGradient (int width) const;

    // A side without a fade keeps its full colour to the edge: a clear stop at the same place as
    // the full one would clear the whole curve.
    bool fadesInFromLeft() const noexcept { return fadeInWidth > 0 || startX > 0; }
    bool fadesOutToRight() const noexcept { return fadeOutWidth > 0 || endMargin > 0; }

    bool geometryChanged = false;
    bool accentGeometryChanged = false;
    bool accentEnabled = false;
    juce::Colour accentColour;
    // As asked for, and as fitted into the width.
    int accentLeftInset = 0, accentRightInset = 0, accentLeftFade = 0, accentRightFade = 0;
    int requestedLeftFade = 0, requestedRightFade = 0;
    float accentFitRatio = 1.0f;
    int fadeInWidth = 0, fadeOutWidth = 0;
    int startX = 0, endMargin = 0;
    int spareMargin = 0;

    std::array<juce::Path, pathPieces> strokePaths;
    std::array<juce::Path, pathPieces> fillPaths;

    std::vector<float> pixelCurve, previousPixelCurve;
    bool notReady = true;

    bool fillEnabled = false;
    juce::Colour fillColour { 0xff008000 };
    bool strokeEnabled = true;
    juce::Colour strokeColour { 0xffff0000 };
    float strokeThickness = 2.0f;
    bool dashed = false;

    static constexpr float sentinel = -200.0f;
    static constexpr float flatTolerance = 0.0001f;

    int pointCount = 0;
    const double* xPoints = nullptr;
    const double* yPoints = nullptr;
    std::vector<double> logX, yValues, tangents;
    int tangentMode = 0;
    bool interpolate = true;

    int repaintStrips = 8;
    std::array<juce::Rectangle<int>, maxRepaintStrips> stripRects;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlotLayer)
};
