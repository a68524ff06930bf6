#include "ui/frame/FontStore.h"

#include "platform/RecursiveMutex.h"

#include <FerrowinBinaryData.h>

namespace
{
RecursiveMutex& storeLock()
{
    static RecursiveMutex lock;
    return lock;
}

// Set only while the store is being made, so a request from inside that creation (same thread,
// recursive lock) cannot make a second store; such a request receives null.
bool creating = false;

juce::Font fontOn (const juce::Typeface::Ptr& face, float height)
{
    juce::Font font (face);
    font.setHeight (juce::jlimit (0.1f, 10000.0f, height));
    return font;
}
} // namespace

std::atomic<FontStore*> FontStore::instance { nullptr };

FontStore::FontStore (juce::Typeface::Ptr semiBoldFace, juce::Typeface::Ptr regularFace)
    : regular (std::move (regularFace)), semiBold (std::move (semiBoldFace))
{
}

FontStore* FontStore::getInstance()
{
    if (auto* store = instance.load (std::memory_order_acquire))
        return store;

    RecursiveMutex::ScopedLock hold (storeLock());
    auto* store = instance.load (std::memory_order_acquire);
    if (store == nullptr && ! creating)
    {
        creating = true;
        auto semiBoldFace = juce::Typeface::createSystemTypefaceFor (FerrowinBinaryData::OpenSansSemibold_ttf,
                                                                     (size_t) FerrowinBinaryData::OpenSansSemibold_ttfSize);
        auto regularFace = juce::Typeface::createSystemTypefaceFor (FerrowinBinaryData::OpenSansRegular_ttf,
                                                                    (size_t) FerrowinBinaryData::OpenSansRegular_ttfSize);
        // Never deleted: fonts handed out keep pointing at these typefaces until the process ends.
        store = new FontStore (std::move (semiBoldFace), std::move (regularFace));
        instance.store (store, std::memory_order_release);
        creating = false;
    }
    return store;
}

juce::Font getRegularFont (float height)
{
    return fontOn (FontStore::getInstance()->regular, height);
}

juce::Font getSemiBoldFont (float height)
{
    return fontOn (FontStore::getInstance()->semiBold, height);
}

juce::Typeface::Ptr getIconTypeface()
{
    static const juce::Typeface::Ptr icons =
        juce::Typeface::createSystemTypefaceFor (FerrowinBinaryData::fontawesomewebfont_ttf,
                                                 (size_t) FerrowinBinaryData::fontawesomewebfont_ttfSize);
    return icons;
}

void drawIconGlyph (juce::Graphics& g, juce::juce_wchar glyph, float height, juce::Rectangle<float> area)
{
    g.setFont (fontOn (getIconTypeface(), height));
    g.drawText (juce::String::charToString (glyph), area, juce::Justification::centred, false);
}
