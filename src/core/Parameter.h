#pragma once

#include "core/ParameterLimits.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <vector>

/** One adjustable value of the system: a plug-in parameter, a maker-wide setting or the
    placeholder that lists hand out for a bad index.

    It keeps a plain value in its own unit and a normalised value in 0..1, converts between them,
    limits what it reports to a range and a narrower visible range, rounds to a number of
    decimals, holds a default, reads and writes its value texts, and records what changed in a
    word of change bits that the engine dispatch, the editor's refresh and the host notification
    test and clear independently.

    The plain value, the normalised value and the change bits are atomic, because the audio
    thread reads them while the editor or the host writes. So are the range, the visible range,
    the default and the decimals, which a custom model changes on the message thread while hosts
    and the audio thread read them; the two ranges are read as one consistent set. Everything
    else is fixed at construction or changes only under the parameter controller's lock. */
class Parameter
{
public:
    /** Flag bits, fixed at construction. */
    enum Flags : uint32_t
    {
        noRounding = 0x1,
        notAutomatable = 0x4,
        dependsOnSampleRate = 0x8,
        noUndo = 0x10,
        inverted = 0x20,
        notSetByPresets = 0x100,
        priority = 0x200,
        notSaved = 0x400,
        resetGroup = 0x800,
        hostBypass = 0x1000
    };

    /** Change bits: each consumer tests and clears only its own. */
    enum ChangeBits : uint32_t
    {
        engineChange = 0x1,
        editorChange = 0x2,
        hostChange = 0x4,
        newEnginesChange = 0x8, // engines built for a new quality have not seen the value
        valueChange = 0xFFFF,
        rangeChange = 0x10000,
        visibleRangeChange = 0x20000,
        defaultChange = 0x40000
    };

    /** Most snap values a parameter keeps, whatever its snap-map text asks for. */
    static constexpr int maxSnapValues = 1000;

    /** idSpec is the id, optionally followed by "|" and a short name; aliasSpec holds one, two or
        three texts separated by "|" (minimum; minimum and maximum; minimum, centre and
        maximum). */
    Parameter (const juce::String& idSpec,
               const juce::String& name,
               const juce::String& label,
               int decimals,
               const juce::String& aliasSpec,
               int flags,
               double minimum,
               double maximum,
               double defaultValue);

    virtual ~Parameter() = default;

    /** The kind of parameter; each subclass names its own. */
    virtual juce::String getTypeName() const { return "Parameter"; }
    virtual juce::String getId() const { return id; }
    virtual bool hasShortName() const { return shortName.isNotEmpty(); }
    virtual juce::String getShortName() const { return shortName; }
    virtual juce::String getName() const { return name; }
    virtual juce::String getLabel() const { return label; }
    virtual uint32_t getFlags() const { return flags; }

    /** The normalised value, limited to the positions of the visible range. */
    virtual float getNormalisedValue() const;
    virtual void setNormalisedValue (bool force, uint32_t bits, float normalised);

    /** The knob's step as a normalised distance, over the visible range or the whole range. */
    virtual float getNormalisedInterval (bool visible) const;

    virtual double roundToPrecision (double x) const;
    virtual double roundToDecimals (int decimalCount, double x) const;

    /** x rounded as its text rounds it (continuous parameters; a stepped one keeps x). Every
        value is stored rounded so, whatever sets it, so that the text shown, the text saved and
        the value processed are one value, and a restored text gives back the same value. */
    virtual double roundToTextStep (double x) const;

    /** 0 for a continuous parameter, otherwise the number of states. */
    virtual int getNumSteps() const { return 0; }

    virtual void setRange (int newDecimals, bool keepValue, double newMinimum, double newMaximum, double reset);
    virtual void setVisibleRange (int newDecimals, double newMinimum, double newMaximum, double reset);
    virtual void setLimits (double newMinimum, double newMaximum);
    virtual void setValue (bool force, double x);

    /** The value handed to the DSP. */
    virtual double getProcessingValue() const;
    virtual int getIntValue() const;
    virtual bool getBoolValue() const;

    /** The stored value limited to the visible range. */
    virtual double getValue() const;

    virtual bool isAtMinimum() const;
    virtual bool isAtMaximum() const;
    virtual bool isMinimumOrBelow (double x) const { return x <= limits.load().minimum; }
    virtual bool isMinimumOrAbove (double x) const { return x >= limits.load().minimum; }
    virtual double getMinimum() const { return limits.load().minimum; }
    virtual double getMaximum() const { return limits.load().maximum; }
    virtual double getDefaultValue() const { return defaultValue.load (std::memory_order_relaxed); }
    virtual void setDefaultNormalised (float normalised);
    virtual void setDefaultValue (double x);
    virtual int getMinimumInt() const;
    virtual int getMaximumInt() const;
    virtual int getDefaultInt() const;

    virtual juce::String getText() const;
    virtual juce::String getTextWithLabel() const;

    /** Reads a stored text (a settings element, a host text) and sets the value from it; false
        when the text does not read, leaving the parameter unchanged. */
    virtual bool setValueFromText (const juce::String& text);

    virtual double convertFromNormalised (float normalised) const;
    virtual float convertToNormalised (double x) const;
    virtual juce::String normalisedToText (float normalised) const;
    virtual juce::String normalisedToTextWithLabel (float normalised) const;
    virtual juce::String valueToText (double x) const;
    virtual juce::String valueToTextWithLabel (double x) const;

    /** Reads a stored text. On failure out receives the current value and the result is false. */
    virtual bool textToValue (const juce::String& text, double& out) const;

    /** Reads what a user typed; the same as textToValue except where a subclass says. */
    virtual bool userTextToValue (const juce::String& text, double& out) const;

    /** textToValue, then out := the normalised position of what it gave (also on failure). */
    virtual bool textToNormalised (const juce::String& text, float& out) const;
    virtual bool userTextToNormalised (const juce::String& text, float& out) const;

    virtual bool hasChanged (uint32_t bits) const;
    virtual bool checkAndClearChanged (uint32_t bits);
    virtual void setChanged (uint32_t bits);

    /** Builds a snap map from the range and applies it. */
    virtual void createDefaultSnapMap();
    virtual bool hasLinearSnapSteps() const { return true; }

    /** Replaces the snap values by those of a snap-map text: a list of value texts separated by
        ",", or a series ":low:high:step" whose step is a count of steps ("10S"), a linear step
        ("0.5L") or a plain number. Never fails: parts that do not read are skipped. */
    virtual void setSnapMap (const juce::String& specification);
    const std::vector<double>& getSnapValues() const noexcept { return snapValues; }

    double getCentre() const noexcept { return centre; }
    double getResetValue() const noexcept { return resetValue.load (std::memory_order_relaxed); }
    double getVisibleMinimum() const noexcept { return limits.load().visibleMinimum; }
    double getVisibleMaximum() const noexcept { return limits.load().visibleMaximum; }
    int getDecimals() const noexcept { return decimals.load (std::memory_order_relaxed); }

    /** The range and the visible range as one set stored together, for a caller that needs both
        ends while another thread may re-range the parameter. */
    ParameterLimits::Values getLimits() const noexcept { return limits.load(); }
    const juce::StringArray& getAliasTexts() const noexcept { return aliasTexts; }
    juce::String getMinText() const { return minText; }
    juce::String getMaxText() const { return maxText; }
    juce::String getCentreText() const { return centreText; }
    uint32_t getChangeBits() const noexcept { return changeBits.load(); }

    /** The plain value as stored, neither limited nor rounded. */
    double getStoredValue() const noexcept { return value.load(); }

    /** The "nice" step of a span: 1, 2, 5 or 10 times a power of ten, near span / (a count of
        at most cap steps at this parameter's decimals). */
    double niceStep (double span, double cap) const;

    /** Splits text at separator, keeping separators inside double quotes and removing the
        quotes around a part; an empty text gives no parts. */
    static juce::StringArray splitQuoted (const juce::String& text, juce::juce_wchar separator);

protected:
    /** Sets value and normalised position together, as setNormalisedValue does once it has
        worked out the plain value. */
    void storeValue (bool force, uint32_t bits, float normalised, double x);

    /** Shared text reader of the base class: "," read as ".", a leading number, else the alias
        texts. */
    bool readNumberOrAlias (const juce::String& text, double& out, bool withCentre) const;

    static double limit (double x, double low, double high) noexcept;

    juce::String id;
    juce::String shortName;
    juce::String name;
    juce::String label;
    // Minimum, maximum and the visible range, read as one set (see ParameterLimits).
    ParameterLimits limits;

    // Fixed at construction.
    double centre = 0.5;

    // Each of these stands alone (no reader combines two of them), so relaxed loads and stores are
    // enough: a reader that meets a new default with the old range, or the reverse, holds what it
    // would have read just before or just after the re-range, and a default mapped to a position
    // is limited to the range read with it. The decimals only choose how finely a value is
    // rounded and shown, never where it lies.
    std::atomic<double> defaultValue { 0.0 };
    std::atomic<double> resetValue { 0.0 };
    std::atomic<int> decimals { 0 };
    juce::StringArray aliasTexts;
    juce::String minText;
    juce::String maxText;
    juce::String centreText;
    uint32_t flags = 0;
    std::atomic<float> normalisedValue { 0.0f };
    std::atomic<uint32_t> changeBits { 0 };
    std::vector<double> snapValues;
    std::atomic<double> value { 0.0 };

private:
    void setSnapList (const juce::String& specification);
    void setSnapSeries (const juce::String& specification);
    bool appendSnapValue (double x);

    JUCE_DECLARE_NON_COPYABLE (Parameter)
};
