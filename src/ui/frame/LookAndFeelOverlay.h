#pragma once

#include "ui/frame/LookAndFeelColourTable.h"
#include "ui/frame/ScalableLookAndFeel.h"

/** The light look of dialogs, their window title bars and alert boxes, and the process-wide
    default look while an editor is open: grey box buttons with a soft shadow, round tick boxes,
    framed alert boxes with a title band, a title bar with a single close cross, dark popup menus
    and plain tooltips. Most sizes follow the interface scale. */
class LookAndFeelOverlay : public ScalableLookAndFeel
{
public:
    LookAndFeelOverlay();

    /** The 98 colours the constructor applies. */
    static const lookAndFeelColourTable::Values& colourTable();

    /** The regular text typeface, for every font asked about (fonts made on a typeface of their
        own, such as the icon font, are never asked). */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
    std::unique_ptr<juce::DropShadower> createDropShadowerForComponent (juce::Component&) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    void changeToggleButtonWidthToFitText (juce::ToggleButton&) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                      bool isEnabled, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    int getAlertBoxWindowFlags() override { return 0; }
    int getAlertWindowButtonHeight() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuUpDownArrow (juce::Graphics&, int width, int height, bool isScrollUpArrow) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    /** Always at (0, 0): a tooltip window must not rely on this look to place its tips. */
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h, int titleSpaceX,
                                     int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;

    /** Only the close button (a thin near-black cross); null for minimise and maximise. */
    juce::Button* createDocumentWindowButton (int buttonType) override;

    void positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY, int titleBarW,
                                        int titleBarH, juce::Button* minimiseButton, juce::Button* maximiseButton,
                                        juce::Button* closeButton, bool positionTitleBarButtonsOnLeft) override;

    virtual juce::Font getDefaultFont();

    /** The box of the dialogs' buttons, combo boxes and check boxes: a soft shadow, a white frame
        and a grey vertical gradient; half transparent when disabled. */
    virtual void drawButtonBox (juce::Graphics&, bool highlighted, bool down, bool enabled, float x, float y,
                                float width, float height);

    /** One menu item in the classic fixed-size layout, for menus drawn item by item. */
    virtual void drawMenuItem (juce::Graphics&, int width, int height, bool isSeparator, bool isActive,
                               bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                               const juce::String& shortcutKeyText, const juce::Drawable* icon,
                               const juce::Colour* textColour);

    /** The indent of a button's text from its left edge, for a button this tall. */
    static int textIndent (int height);

protected:
    /** The label drawing of the overlays, with the label text squeezed at most to minimumHorizontalScale. */
    void drawOverlayLabel (juce::Graphics&, juce::Label&, float minimumHorizontalScale);

    /** Half opacity for what is drawn while it lives, when asked to fade. Fades do not nest: a
        disabled box drawn inside a disabled toggle is half transparent, not a quarter. */
    class ScopedFade
    {
    public:
        ScopedFade (LookAndFeelOverlay&, juce::Graphics&, bool shouldFade);
        ~ScopedFade();

    private:
        LookAndFeelOverlay& look;
        juce::Graphics& graphics;
        bool active;

        JUCE_DECLARE_NON_COPYABLE (ScopedFade)
    };

private:
    bool fading = false;
};
