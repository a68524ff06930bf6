#pragma once

#include "ui/overlays/AbstractOverlay.h"

/** The content of every dialog window: a light panel with a soft shadow falling from the window's
    title bar, and the geometry its dialogs lay their texts and controls out in. The dialogs derive
    from it, set their own size in their scale operation and paint the window first. */
class WindowOverlay : public AbstractOverlay
{
public:
    explicit WindowOverlay (const juce::String& titleText);
    ~WindowOverlay() override;

    /** A press changes nothing: the window covers the whole overlay, so no press lies outside it. */
    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    /** Recomputes the geometry from the scale; places no child. */
    void resized() override;

    void buttonClicked (juce::Button* button) override;

    /** Return clicks the default button when it can be clicked (a focused button or field takes
        its own Return first). */
    bool keyPressed (const juce::KeyPress& key) override;

    /** The button that Return clicks: the one that confirms, or the only one; nullptr when Return
        is to do nothing. */
    virtual juce::Button* getDefaultButton() { return nullptr; }

    /** Lays out again for a changed scale; in every case keeps the button and symbol looks at it. */
    void setScale (float newScale) override;

    /** The background and the top shadow. The title is not drawn: the window's title bar shows it. */
    virtual void paintWindow (juce::Graphics& g, const juce::String& titleText);

    juce::String getOverlayTitle() const override { return title; }

protected:
    /** A design size at the dialog's scale, truncated as the dialogs' geometry is. */
    int truncatedSize (float designSize) const;

    /** Shows one of the dialog's text buttons in the overlay look, this dialog listening. */
    void addTextButton (juce::TextButton& button);

    /** Gives the dialog its size from design lengths at its scale (a negative product counts
        as 0). */
    void setDesignSize (float designWidth, float designHeight);

    /** Places a confirm button and, when given, its cancel button 80.5 wide and 2.5 to its left,
        both at the confirm button's height. */
    void placeButtonPair (juce::Button& confirm, juce::Button* cancel, int confirmX, int y, int confirmWidth, int height);

    /** The common pair: a confirm button 120.5 wide in the bottom-right corner, the cancel button
        beside it. */
    void placeWideButtonPair (juce::Button& confirm, juce::Button& cancel);

    int windowWidth = 0;
    int windowHeight = 0;
    int borderWidth = 0;
    // Offsets inside the overlay (the same on the far sides) and size of the drawn window.
    juce::Rectangle<int> windowBounds;
    int margin = 0;
    juce::Rectangle<int> contentArea;
    const juce::String title;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowOverlay)
};
