#include "ui/overlays/MakerLogo.h"

#include <cmath>

juce::Path makeMakerLogo()
{
    juce::Path logo;
    logo.setUsingNonZeroWinding (true);

    // One petal pointing up from the centre: narrow at its inner end, broad and round outside.
    juce::Path petal;
    petal.startNewSubPath (0.0f, -62.0f);
    petal.cubicTo (30.0f, -82.0f, 62.0f, -140.0f, 54.0f, -190.0f);
    petal.cubicTo (48.0f, -232.0f, 16.0f, -252.0f, 0.0f, -252.0f);
    petal.cubicTo (-16.0f, -252.0f, -48.0f, -232.0f, -54.0f, -190.0f);
    petal.cubicTo (-62.0f, -140.0f, -30.0f, -82.0f, 0.0f, -62.0f);
    petal.closeSubPath();

    constexpr int petals = 7;
    const auto step = juce::MathConstants<float>::twoPi / (float) petals;

    // Each petal leans a little sideways, so the ring seems to turn.
    for (int i = 0; i < petals; ++i)
        logo.addPath (petal, juce::AffineTransform::rotation (0.3f, 0.0f, -62.0f).rotated (step * (float) i));

    // Into positive coordinates with a small margin, as the button scales it to fit anyway.
    const auto bounds = logo.getBounds();
    logo.applyTransform (juce::AffineTransform::translation (4.0f - bounds.getX(), 4.0f - bounds.getY()));
    return logo;
}
