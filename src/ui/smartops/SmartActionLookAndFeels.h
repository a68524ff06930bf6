#pragma once

#include "ui/frame/FontStore.h"
#include "ui/frame/ScalableLookAndFeel.h"

#include <array>
#include <cstdint>
#include <utility>

/** The look of the smart-operations panel: dark, light text over a one-pixel black shadow,
    rounded buttons shaded by four stacked gradients, a magenta tick box with a check glyph, and
    the dark field behind combo boxes and editable labels. Every size reads the current scale, so
    nothing is rebuilt when it changes. The panel also gives it to the popup menus it opens. */
class SmartActionLF : public ScalableLookAndFeel
{
public:
    SmartActionLF();

    /** The panel's colours as (colour id, ARGB) pairs, applied in this order. */
    using ColourTable = std::array<std::pair<int, std::uint32_t>, 98>;
    static const ColourTable& colourTable();

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background, bool highlighted,
                               bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void changeToggleButtonWidthToFitText (juce::ToggleButton&) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked, bool enabled,
                      bool highlighted, bool down) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuUpDownArrow (juce::Graphics&, int width, int height, bool isScrollUpArrow) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool down, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float pos, float minPos, float maxPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float pos, float startAngle,
                           float endAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int width, int height, int titleSpaceX,
                                     int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;
    /** Only a close button: minimise and maximise get none. */
    juce::Button* createDocumentWindowButton (int buttonType) override;

    /** The font of button texts; drawButtonText sets its height. */
    virtual juce::Font getPanelFont (juce::Component&);

    /** The shaded body of buttons and tick boxes: a shadow, a rim, a sheen and the face. */
    void drawButtonShape (juce::Graphics&, float x, float y, float width, float height, bool highlighted, bool down,
                          bool enabled, juce::Colour base) const;

    juce::TextLayout layoutTooltipText (const juce::String& text, juce::Colour colour) const;

protected:
    /** The dark field across width from the top left, its ends kept; the middle repeats the
        centre column when oneColumnMiddle. */
    void drawDarkField (juce::Graphics&, int width, int leftEnd, int rightEnd, bool oneColumnMiddle) const;

    /** The field's end width for combo boxes and editable labels at the current scale. */
    int darkFieldEnd() const noexcept;
};

/** Target toggles: the label centred on top, the tick box below it at the left. */
class SmartActionVerticalCheckboxLF : public SmartActionLF
{
public:
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
};

/** Buttons whose text is a glyph of the icon font, drawn over the shaded body. */
class SmartActionSymbolLF : public SmartActionLF
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background, bool highlighted,
                               bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override {}
};

/** Choice buttons on the dark field; a text too wide shows its beginning and its end. */
class SmartActionGlasButtonLF : public SmartActionLF
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background, bool highlighted,
                               bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    juce::Font getPanelFont (juce::Component&) override;

    /** The ending of the text shown after the ellipsis: the longest no wider than maxWidth (at
        least the last character). */
    static juce::String tailThatFits (const juce::String& text, const juce::Font& font, int maxWidth);
};

/** Bare labels: semibold text with a shadow, no background and no field. */
class SmartActionNakedLF : public SmartActionLF
{
public:
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
};

/** The big status line. */
class SmartActionNakedBigLF : public SmartActionNakedLF
{
public:
    void drawLabel (juce::Graphics&, juce::Label&) override;
};

// The knobs draw as SmartActionLF does; they differ only by the bounds the panel gives them.
class SmartActionBigRotarySliderLF : public SmartActionLF {};
class SmartActionSmallRotarySliderLF : public SmartActionLF {};
