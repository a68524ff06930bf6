#include "ui/overlays/MakerLogo.h"

#include <cmath>

juce::Path makeMakerLogo()
{
    juce::Path logo;
    logo.setUsingNonZeroWinding (true);

    // One petal pointing up from the centre: narrow at its inner end, broad and round outside.
    juce::Path petal;
    petal.startNewSubPath (0.0f, -70.0f);
    petal.cubicTo (40.0f, -90.0f, 92.0f, -150.0f, 78.0f, -200.0f);
    petal.cubicTo (66.0f, -240.0f, 18.0f, -252.0f, 0.0f, -252.0f);
    petal.cubicTo (-18.0f, -252.0f, -66.0f, -240.0f, -78.0f, -200.0f);
    petal.cubicTo (-92.0f, -150.0f, -40.0f, -90.0f, 0.0f, -70.0f);
    petal.closeSubPath();

    constexpr int petals = 7;
    const auto step = juce::MathConstants<float>::twoPi / (float) petals;

    // Each petal leans a little sideways, so the ring seems to turn.
    for (int i = 0; i < petals; ++i)
        logo.addPath (petal, juce::AffineTransform::rotation (0.22f, 0.0f, -70.0f).rotated (step * (float) i));

    // Into positive coordinates with a small margin, as the button scales it to fit anyway.
    const auto bounds = logo.getBounds();
    logo.applyTransform (juce::AffineTransform::translation (4.0f - bounds.getX(), 4.0f - bounds.getY()));
    return logo;
}
