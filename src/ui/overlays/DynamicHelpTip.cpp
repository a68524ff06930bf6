/*
 * Sizes, places and draws the hover-help bubble in a window larger than the bubble itself. The
 * calls have an order: setContent fixes the size of the description box, placeTip reads that size
 * and has place choose the position, and windowBoundsFor turns the result into the window's screen
 * bounds. The shift found by place is kept in arrowOffset, which paint subtracts so that the arrow
 * stays on the control. Bubbles are in owner coordinates, while displays and windows are in screen
 * coordinates.
 */
#include "ui/overlays/DynamicHelpTip.h"

#include "ui/frame/FontStore.h"

DynamicHelpTip::DynamicHelpTip()
{
    // The bubble leaves its margin unpainted, so the window may claim to be opaque only when it is
    // drawn as a plain box.
    setOpaque (! seeThroughWindow);
    setInterceptsMouseClicks (false, false);

    descriptionBox.setMultiLine (true, true);
    descriptionBox.setReadOnly (true);
    descriptionBox.setCaretVisible (false);
    descriptionBox.setWantsKeyboardFocus (false);
    descriptionBox.setLookAndFeel (&bubbleLookAndFeel);
    addAndMakeVisible (descriptionBox);
}

DynamicHelpTip::~DynamicHelpTip()
{
    descriptionBox.setLookAndFeel (nullptr);
}

// Does not lay anything out again: the description box keeps its old size until the next
// setContent.
void DynamicHelpTip::setScale (float newScale)
{
    scale = newScale;
    repaint();
}

juce::Array<juce::Rectangle<int>> DynamicHelpTip::getDisplayAreas()
{
    juce::Array<juce::Rectangle<int>> areas;

    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        if (! display.userArea.isEmpty())
            areas.add (display.userArea);

    return areas;
}

DynamicHelpTip::Placement DynamicHelpTip::place (juce::Rectangle<int> a,
                                                 int placementCode,
                                                 int tipW,
                                                 int tipH,
                                                 int g,
                                                 juce::Point<int> ownerScreenOrigin,
                                                 juce::Rectangle<int> topLevelScreenBounds,
                                                 const juce::Array<juce::Rectangle<int>>& displayAreas)
{
    enum { below = 0, left = 1, above = 2, right = 3, belowCentre = 4 };

    const int ax = a.getX(), ay = a.getY(), aw = a.getWidth(), ah = a.getHeight();
    int used = placementCode;

    // Automatic placement opens the tip away from the middle of the window, judged by the area's
    // top left corner. In a window 1000 wide and 600 high, an area at (500, 100) lies in the
    // middle band and in the upper half, so it gets above; one at (900, 100) lies past 820 and
    // gets right.
    if (used == -1)
    {
        // The area and the window compared in the window's own coordinates, wherever the window
        // is on the screen.
        const auto inWindow = a.getPosition() + ownerScreenOrigin - topLevelScreenBounds.getPosition();
        const int pw = topLevelScreenBounds.getWidth(), ph = topLevelScreenBounds.getHeight();

        if ((int) (0.18 * pw) <= inWindow.x && inWindow.x <= (int) (0.82 * pw))
            used = inWindow.y >= ph / 2 ? below : above;
        else
            used = inWindow.x >= pw / 2 ? right : left;
    }

    const int centredX = ax + aw / 2 - tipW / 2;
    const int middleY = ay + ah / 2 - tipH / 2;
    int x = 0, y = 0;

    switch (used)
    {
        case below: x = centredX; y = ay + ah + g; break;
        case left: x = ax - tipW - g; y = middleY; break;
        // The extra pixel makes the gap above one smaller than below: with g = 14 the bubble ends
        // 13 pixels over the area.
        case above: x = centredX; y = ay - tipH - g + 1; break;
        case right: x = ax + aw + g; y = middleY; break;
        case belowCentre: x = centredX; y = ay + ah / 2 + g; break;
        default: break;
    }

    const juce::Rectangle<int> s (x + ownerScreenOrigin.x, y + ownerScreenOrigin.y, tipW, tipH);
    juce::RectangleList<int> screen;

    for (const auto& d : displayAreas)
        screen.add (d);

    // Tested against the union, so a tip that straddles two adjoining displays stays where it is.
    if (screen.containsRectangle (s))
        return { { x, y, tipW, tipH }, {} };

    bool fitsVertically = true, fitsHorizontally = true;
    int dx = 0, dy = 0;

    // A flag survives only if the tip lies within that range of each display, not just of the one
    // it is on. Without displays both stay true and the bubble is returned unshifted.
    for (const auto& d : displayAreas)
    {
        fitsVertically = fitsVertically && d.getY() <= s.getY() && s.getBottom() <= d.getBottom();
        fitsHorizontally = fitsHorizontally && d.getX() <= s.getX() && s.getRight() <= d.getRight();
    }

    for (const auto& d : displayAreas)
    {
        if (! d.intersects (s))
            continue;

        // The shifts are signed overhangs: on a display ending at x = 1920, a tip from 1800 to
        // 1980 gives dx = -60. If it sticks out on both sides, the right or bottom edge decides,
        // being tested last.
        if (s.getY() < d.getY())
            dy = d.getY() - s.getY();
        if (d.getBottom() < s.getBottom())
            dy = d.getBottom() - s.getBottom();
        if (s.getX() < d.getX())
            dx = d.getX() - s.getX();
        if (d.getRight() < s.getRight())
            dx = d.getRight() - s.getRight();
    }

    if (! fitsHorizontally)
    {
        switch (used)
        {
            case below:
            case above: x += dx; break;
            // Changing used along with the side makes the vertical step below start from the new
            // side instead of undoing the flip.
            case left: x = ax + aw + g; y = middleY + dy; used = right; break;
            case right: x = ax - tipW - g; y = middleY + dy; used = left; break;
            default: break;
        }
    }

    if (! fitsVertically)
    {
        switch (used)
        {
            // x is built afresh from centredX, so a dx already added by the horizontal step is not
            // counted twice.
            case below: x = centredX + dx; y = ay - tipH - g + 1; break;
            case above: x = centredX + dx; y = ay + ah + g + dy; break;
            case left: x = ax - tipW - g + dx; y = middleY + dy; break;
            case right: x = ax + aw + g + dx; y = middleY + dy; break;
            default: break;
        }
    }

    // A tip that lay wholly beside every display had no overhang to be shifted by, so near a
    // corner it can still stick out: it goes onto the display of its control, and the arrow
    // keeps pointing at the control.
    const juce::Rectangle<int> moved (x + ownerScreenOrigin.x, y + ownerScreenOrigin.y, tipW, tipH);

    if (! displayAreas.isEmpty() && ! screen.containsRectangle (moved))
    {
        const auto centre = a.getCentre() + ownerScreenOrigin;
        // The distance is zero for a display that holds the control's centre; on a tie the earlier
        // display stays.
        const auto distance = [centre] (juce::Rectangle<int> d) { return d.getConstrainedPoint (centre).getDistanceSquaredFrom (centre); };
        auto target = displayAreas.getFirst();

        for (const auto& d : displayAreas)
            if (distance (d) < distance (target))
                target = d;

        // The left and top limits are applied last, so a tip larger than the display starts at its
        // left or top edge. On a display from 0 to 1920, a tip 180 wide at x = 2000 goes to 1740,
        // so ex = -260.
        const int ex = juce::jmax (target.getX(), juce::jmin (moved.getX(), target.getRight() - tipW)) - moved.getX();
        const int ey = juce::jmax (target.getY(), juce::jmin (moved.getY(), target.getBottom() - tipH)) - moved.getY();
        x += ex;
        y += ey;
        dx += ex;
        dy += ey;
    }

    return { { x, y, tipW, tipH }, { dx, dy } };
}

juce::Rectangle<int> DynamicHelpTip::placeTip()
{
    const int maxW = R ((float) maxTipWidth);
    const int w9 = R (9.0f);
    const int ew = descriptionBox.getWidth(), eh = descriptionBox.getHeight();
    // The minimum of 180 is applied after the limit and wins over a smaller maxTipWidth.
    const int tipW = juce::jmax (juce::jmin (ew + 2 * w9, maxW), R (180.0f));
    // At scale 1 the box starts 18 + 20 = 38 below the bubble's top, so a height of 47 + eh leaves
    // 9 under the text.
    const int tipH = 3 * w9 + eh + R (20.0f);

    descriptionBox.setIndents (0, 0);
    descriptionBox.setBounds (w9 + margin(), R (18.0f) + R (20.0f) + margin(), ew, eh);

    if (owner == nullptr)
        return { 0, 0, tipW, tipH };

    const auto* top = owner->getTopLevelComponent();
    const auto placed = place (area, placement, tipW, tipH, R (14.0f), owner->getScreenPosition(), top->getScreenBounds(), getDisplayAreas());
    arrowOffset = placed.arrowOffset;
    return placed.bubble;
}

juce::Rectangle<int> DynamicHelpTip::windowBoundsFor (juce::Rectangle<int> bubble) const
{
    // At scale 1 the see-through margin of 14 equals the gap used by placeTip, so the window of a
    // tip placed below starts at the control's lower edge, where the arrow's point is drawn.
    const int m = margin();
    juce::Rectangle<int> r (bubble.getX() - m, bubble.getY() - m, juce::jmax (0, bubble.getWidth() + 2 * m), juce::jmax (0, bubble.getHeight() + 2 * m));
    return owner != nullptr ? owner->localAreaToGlobal (r) : r;
}

void DynamicHelpTip::setContent (juce::Rectangle<int> areaBounds, int placementCode, const juce::String& titleText, const juce::String& description)
{
    placement = placementCode;
    area = areaBounds;
    title = titleText;

    // Takes off the padding of 9 that placeTip adds on each side: a limit of 360 gives a box 342
    // wide at scale 1.
    const int w = (int) (((float) maxTipWidth - 18.0f + 0.5f) * scale);
    descriptionBox.setText (description, true);
    // The box needs its final width first, because the wrapping and so the text height depend on
    // it; the next line then fits the height to the measured text.
    descriptionBox.setBounds (0, 0, w, T (200.5f));
    descriptionBox.setBounds (0, 0, w, descriptionBox.getTextHeight() + 2);
    descriptionBox.setScrollbarsShown (false);
    repaint();
}

void DynamicHelpTip::paint (juce::Graphics& g)
{
    if (blind)
        return;

    if (! seeThroughWindow)
    {
        g.fillAll (juce::Colour (0xffffffff));
        g.setColour (juce::Colour (0xff9a9a9a));
        g.drawRect (getLocalBounds(), juce::jmax (1, (int) std::floor (scale + 0.5f)));
        paintTitle (g);
        return;
    }

    const float w = (float) getWidth(), h = (float) getHeight();
    const float dx = (float) arrowOffset.x, dy = (float) arrowOffset.y;
    const auto target = owner != nullptr ? owner->localAreaToGlobal (area) : area;
    const float cx = (float) target.getX() + (float) target.getWidth() / 2.0f;
    const float cy = (float) target.getY() + (float) target.getHeight() / 2.0f;
    const auto window = getScreenBounds().toFloat();
    const float half = (float) (R (8.0f) / 2);

    juce::Path path;

    // The arrow's side follows from where the control really is, not from the placement code,
    // since place may have flipped the tip. A centre outside the window's horizontal range gets a
    // side arrow, otherwise it points up or down. With w = 388 and dx = -60 its point sits at 194
    // + 60 = 254.
    if (cx < window.getX() || cx > window.getRight())
    {
        if (cx < window.getX() + window.getWidth() / 2.0f)
            path.addTriangle (14.0f, h / 2 - half - dy, 14.0f, h / 2 + half - dy, 0.0f, h / 2 - dy);
        else
            path.addTriangle (w - 14.0f, h / 2 - half - dy, w - 14.0f, h / 2 + half - dy, w, h / 2 - dy);
    }
    else if (cy < window.getY() + window.getHeight() / 2.0f)
        path.addTriangle (w / 2 - half - dx, 14.0f, w / 2 + half - dx, 14.0f, w / 2 - dx, 0.0f);
    else
        path.addTriangle (w / 2 - half - dx, h - 14.0f, w / 2 + half - dx, h - 14.0f, w / 2 - dx, h);

    // Arrow and bubble share one path, so each layer below draws them as a single shape.
    path.addRoundedRectangle (14.0f, 14.0f, juce::jmax (w - 28.0f, 0.0f), juce::jmax (h - 28.0f, 0.0f), (float) R (4.0f));

    // Rounded to whole pixels: 1, -1 and 2 at scale 1, but 2, -1 and 3 at scale 1.5.
    const float one = std::floor (scale + 0.5f), minusOne = std::floor (0.5f - scale), two = std::floor (2.0f * scale + 0.5f);
    const struct
    {
        juce::uint32 colour;
        float x, y;
    } layers[] = { { 0x30000000, 0.0f, minusOne }, { 0x30000000, minusOne, 0.0f }, { 0x30000000, one, 0.0f },
                   { 0x15000000, 0.0f, one },      { 0x15000000, one, one },       { 0x15000000, two, two },
                   { 0xffffffff, 0.0f, 0.0f } };

    // The order matters: the white shape comes last and covers the shifted translucent copies
    // except at their rims, which remain as the shadow.
    for (const auto& layer : layers)
    {
        g.setColour (juce::Colour (layer.colour));
        g.fillPath (path, juce::AffineTransform::translation (layer.x, layer.y));
    }

    paintTitle (g);
}

void DynamicHelpTip::paintTitle (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff000000));
    g.setFont (getSemiBoldFont ((float) R (16.0f)));
    // Zero in a see-through window. In the plain box the margin shrinks from 14 to 4 at scale 1,
    // so the title moves by 10, from x = 24 to 14, and stays in line with the description.
    const int shift = T (14.5f) - margin();
    g.drawText (title, R (24.0f) - shift, R (22.0f) - shift, getWidth() - 2 * (R (23.0f) - shift), R (20.0f), juce::Justification::centredLeft, true);
}
