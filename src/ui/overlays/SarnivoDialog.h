#pragma once

#include "ui/frame/LookAndFeelOverlay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <limits>
#include <memory>

class AbstractOverlay;

/** The top-level window a dialog is shown in: it owns the dialog as its content, shows the
    dialog's title in a title bar drawn by the default look, offers only a close button, stays
    out of the task bar and tells its listeners (the editor) when it is asked to close. */
class SarnivoDialog : public juce::DocumentWindow,
                      private juce::Timer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The close button was pressed. The listener may delete the dialog during the call. */
        virtual void dialogClosed (SarnivoDialog* dialog) = 0;
    };

    SarnivoDialog (const juce::String& titleText,
                   juce::Colour backgroundColour,
                   int requiredButtons,
                   bool addToDesktop);
    ~SarnivoDialog() override;

    /** Makes the window for an overlay and shows it modally, placed around the given component
        when there is one (see placeAround): the overlay's title, the light background, a close
        button only, the scale applied to the window and to the overlay, the window sized to the
        overlay. */
    static std::unique_ptr<SarnivoDialog>
    present (std::unique_ptr<AbstractOverlay> overlay, float scale, juce::Component* centreAround, int stripHeight = 0);

    /** Centres the window over the part of the component on its display, moves it down until its
        top is below the component's top strip of the given height (a notice shown in that strip
        while the window is open stays readable), and keeps it whole on the display, which wins
        where the two cannot both be had. */
    void placeAround (juce::Component& component, int stripHeight);

    /** Where placeAround puts a window of the size: the component's area, the strip's bottom and
        the display's usable area in the window's coordinates. */
    static juce::Point<int> placeWithin (juce::Rectangle<int> around, int stripBottom, juce::Rectangle<int> display,
                                         juce::Point<int> size);

    /** A changed scale (the first one always) sets the title-bar height and lays the window out;
        an equal one changes nothing. The content is scaled by its owner. */
    void setScale (float newScale);
    float getScale() const noexcept { return scale; }

    /** Registration order is kept; a listener already registered is not added twice. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** The document window's flags, never with the task-bar entry. */
    int getDesktopWindowStyleFlags() const override;

    /** Tells the listeners, last registered first, until one of them deletes the dialog. */
    void closeButtonPressed() override;

    /** Gives the content's name field the keyboard focus with its text selected, unless something
        inside the window has the focus already (the user's own choice is kept). */
    void focusNameField();

    /** A key that reaches the window itself (nothing inside it has the focus) goes to its content:
        Return clicks the dialog's default button. */
    bool keyPressed (const juce::KeyPress& key) override;

    /** The window's first activation may come after it was shown: the focus goes to the field then. */
    void activeWindowStatusChanged() override;

    /** The window itself takes the focus when its native window gets it with nothing inside
        focused before: it passes it on to the field. */
    void focusGained (FocusChangeType cause) override;

    /** A press on the window (its title bar to drag it) makes where it lies the user's choice. */
    void mouseDown (const juce::MouseEvent& event) override;

private:
    void timerCallback() override;

    juce::Array<Listener*> listeners;
    // Kept at the window's scale; the title bar is drawn by the process-wide default look.
    LookAndFeelOverlay lookAndFeel;
    // NaN until the first scale is applied, so the first call always counts as a change.
    float scale = std::numeric_limits<float>::quiet_NaN();

    // Where placeAround put the window, held there for a while after it is shown (see there).
    juce::Point<int> placedAt;
    juce::uint32 holdPlaceUntil = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SarnivoDialog)
};
