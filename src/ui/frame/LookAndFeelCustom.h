#pragma once

#include "ui/frame/ScalableLookAndFeel.h"

/** The main look of the control surface: knobs, buttons, toggles with a caret, dark text fields,
    popup menus, combo boxes and labels. Its colours are the framework's V2 colours with the
    surface's own whites, greys and dark menus. */
class LookAndFeelCustom : public ScalableLookAndFeel
{
public:
    LookAndFeelCustom();

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
    std::unique_ptr<juce::DropShadower> createDropShadowerForComponent (juce::Component&) override;

    void drawButtonBackground (juce::Graphics&,
                               juce::Button&,
                               const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&,
                           juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    void drawTickBox (juce::Graphics&,
                      juce::Component&,
                      float x,
                      float y,
                      float w,
                      float h,
                      bool ticked,
                      bool isEnabled,
                      bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;

    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&,
                            const juce::Rectangle<int>& area,
                            bool isSeparator,
                            bool isActive,
                            bool isHighlighted,
                            bool isTicked,
                            bool hasSubMenu,
                            const juce::String& text,
                            const juce::String& shortcutKeyText,
                            const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text,
                                    bool isSeparator,
                                    int standardMenuItemHeight,
                                    int& idealWidth,
                                    int& idealHeight) override;
    void drawMenuBarBackground (juce::Graphics&, int width, int height, bool isMouseOverBar, juce::MenuBarComponent&)
        override;

    void drawComboBox (juce::Graphics&,
                       int width,
                       int height,
                       bool isButtonDown,
                       int buttonX,
                       int buttonY,
                       int buttonW,
                       int buttonH,
                       juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;

    void drawLinearSlider (juce::Graphics&,
                           int x,
                           int y,
                           int width,
                           int height,
                           float sliderPos,
                           float minSliderPos,
                           float maxSliderPos,
                           juce::Slider::SliderStyle,
                           juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&,
                           int x,
                           int y,
                           int width,
                           int height,
                           float sliderPosProportional,
                           float rotaryStartAngle,
                           float rotaryEndAngle,
                           juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    /** Width of the unstretched ends of the dark field image at a scale: the 1.25 and 1.5 images
        have their own, every other scale uses the 1.0 image with ends of int(10.5 x scale). */
    static int darkFieldEndWidth (float scale) noexcept;

protected:
    /** The dark field image across the component's width at the image's own height, from the top:
        the ends unscaled, the middle stretched. */
    void drawDarkField (juce::Graphics&, int width) const;

    /** The vertical inset of button texts: min(4, round(0.3 x height)). */
    static int buttonTextIndent (int height) noexcept;

    /** 0.5 for a component that is disabled itself or through an ancestor, else 1. */
    static float enabledAlpha (const juce::Component&) noexcept;

    /** What the family's popup items differ in; the rest is the framework's V2 item drawing. */
    struct MenuItemStyle
    {
        juce::Colour separatorDark;
        juce::Colour separatorLight;
        int iconInset = 3;
        bool fontLimitedToItemHeight = true;
        bool scaledShortcutFont = false; // regular 11 x scale instead of 0.75 of the item font
    };

    void drawMenuItem (juce::Graphics&,
                       const juce::Rectangle<int>& area,
                       bool isSeparator,
                       bool isActive,
                       bool isHighlighted,
                       bool isTicked,
                       bool hasSubMenu,
                       const juce::String& text,
                       const juce::String& shortcutKeyText,
                       const juce::Drawable* icon,
                       const juce::Colour* textColour,
                       const MenuItemStyle& style);

private:
    JUCE_DECLARE_NON_COPYABLE (LookAndFeelCustom)
};

/** The two small filter knobs of the surface; they are drawn exactly as the main look draws knobs,
    the separate type lets the editor tell them apart. */
class LookAndFeelSmallSlider : public LookAndFeelCustom
{
};
