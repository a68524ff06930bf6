/*
 * Keeps one adjustable value in two forms, a plain number and a 0..1 position, and builds its
 * texts, change tracking and snap lists on conversions between them. Setters store both forms and
 * then raise change bits, which consumers poll and clear separately. Getters limit the result to
 * the visible range on the way out, so the stored number may lie outside it. Conversions, texts
 * and snap lists use the range in force when they run, so the range has to be set first, and
 * re-ranging here leaves the existing snap list as it was.
 */
#include "core/Parameter.h"

#include "core/NumberText.h"

#include <cmath>

Parameter::Parameter (const juce::String& idSpec,
                      const juce::String& nameToUse,
                      const juce::String& labelToUse,
                      int decimalCount,
                      const juce::String& aliasSpec,
                      int flagBits,
                      double minimumValue,
                      double maximumValue,
                      double defaultToUse)
{
    Parameter::setLimits (minimumValue, maximumValue);
    const auto range = limits.load();
    centre = (range.minimum + range.maximum) / 2.0;

    const int bar = idSpec.indexOfChar ('|');

    // With "gain|G" the bar is at index 4, so the id becomes "gain" and the short name "G".
    // Without a bar indexOfChar gives -1 and the short name stays empty.
    if (bar >= 0)
    {
        id = idSpec.substring (0, bar);
        shortName = idSpec.substring (bar + 1);
    }
    else
    {
        id = idSpec;
    }

    name = nameToUse.isNotEmpty() ? nameToUse : idSpec;
    label = labelToUse;

    // The starting value is limited to the range, while the default and reset values keep the
    // number exactly as passed.
    value = limit (defaultToUse, range.minimum, range.maximum);
    defaultValue.store (defaultToUse, std::memory_order_relaxed);
    resetValue.store (defaultToUse, std::memory_order_relaxed);
    decimals.store (decimalCount, std::memory_order_relaxed);
    flags = (uint32_t) flagBits;

    if (aliasSpec.isNotEmpty())
    {
        aliasTexts = splitQuoted (aliasSpec, '|');

        // The number of parts decides their meaning: the second of two is the maximum text, but
        // the second of three is the centre text. With more than three, the parts stay in
        // aliasTexts and none of the three texts is set.
        if (aliasTexts.size() == 1)
        {
            minText = aliasTexts[0];
        }
        else if (aliasTexts.size() == 2)
        {
            minText = aliasTexts[0];
            maxText = aliasTexts[1];
        }
        else if (aliasTexts.size() == 3)
        {
            minText = aliasTexts[0];
            centreText = aliasTexts[1];
            maxText = aliasTexts[2];
        }
    }

    changeBits = 0;
    // Runs last because the conversion depends on the limits, the inverted flag and the stored
    // value, which are all set above.
    normalisedValue = Parameter::convertToNormalised (Parameter::getValue());
}

//==============================================================================
double Parameter::limit (double x, double low, double high) noexcept
{
    // Only NaN differs from itself. It would pass both comparisons below unchanged, so it is
    // turned into the low end here.
    if (x != x)
        return low;

    const double raised = x < low ? low : x;
    return raised > high ? high : raised;
}

// Walks the text once, toggling a flag at each double quote, so that a separator counts only
// outside quotes. For example, "a|b"|c with the quotes as shown gives a|b and c. Empty parts are
// kept, and an unclosed quote takes the rest of the text into one part.
juce::StringArray Parameter::splitQuoted (const juce::String& text, juce::juce_wchar separator)
{
    juce::StringArray parts;

    if (text.isEmpty())
        return parts;

    auto unquote = [] (const juce::String& part)
    {
        // The length test keeps a lone quote character from counting as both the opening and the
        // closing one.
        if (part.length() >= 2 && part.startsWithChar ('"') && part.endsWithChar ('"'))
            return part.substring (1, part.length() - 1);

        return part;
    };

    juce::String current;
    bool quoted = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c == '"')
            quoted = ! quoted;

        if (c == separator && ! quoted)
        {
            parts.add (unquote (current));
            current.clear();
        }
        else
        {
            current += juce::String::charToString (c);
        }
    }

    parts.add (unquote (current));
    return parts;
}

//==============================================================================
float Parameter::getNormalisedValue() const
{
    const auto range = limits.load();
    float a = convertToNormalised (range.visibleMinimum);
    float b = convertToNormalised (range.visibleMaximum);

    // An inverted parameter maps the visible minimum to the higher position. With range 0..10 and
    // visible 2..8 the ends come out as 0.8 and 0.2, and the limiting below needs them in
    // ascending order.
    if (a > b)
        std::swap (a, b);

    float n = normalisedValue.load();

    if (n < a)
        n = a;

    if (n > b)
        n = b;

    return n;
}

void Parameter::setNormalisedValue (bool force, uint32_t bits, float normalised)
{
    if (normalised != normalised)
        return;

    // The position is kept exactly as given and only the plain value is rounded. With range 0..10
    // and no decimals, 0.234 stores the value 2 but the position 0.234, so a slow knob movement is
    // not lost between two rounded values.
    storeValue (force, bits, normalised, roundToTextStep (convertFromNormalised (normalised)));
}

void Parameter::storeValue (bool force, uint32_t bits, float normalised, double x)
{
    if (! force)
    {
        // Both forms must match before the call is dropped, since the position can move while the
        // rounded value stays the same.
        if (normalised == normalisedValue.load() && x == value.load())
            return;

        // A stepped parameter that stays on its step stores the new position quietly.
        if (getNumSteps() != 0 && getIntValue() == NumberText::roundHalfUpToInt (x))
            bits = 0;
    }

    // Both forms are written before the bits are raised, so a consumer that finds a bit set reads
    // values at least as new as the change. They are two separate atomics, so another thread can
    // briefly see the new position with the old value.
    normalisedValue = normalised;
    value = x;
    setChanged (bits);
}

float Parameter::getNormalisedInterval (bool visible) const
{
    const auto range = limits.load();
    const double visibleSpan = range.visibleMaximum - range.visibleMinimum;
    const double fullSpan = range.maximum - range.minimum;
    const double span = visible ? visibleSpan : fullSpan;

    if (! (span > 0.0) || ! (fullSpan > 0.0))
        return 0.0f;

    // A step divided by its span is a fraction of that span. For range 0..100, visible 0..50 and
    // no decimals, the step is 1 and the fraction 0.02, which the visible branch scales by 50/100
    // to 0.01 of the full range.
    double interval = niceStep (span, 90.0) / span;

    if (visible)
        interval *= visibleSpan / fullSpan;

    return (float) interval;
}

// Counts the steps the decimals allow, halves that count until it fits the cap, then rounds the
// resulting step to a nice number. Span 100, one decimal and cap 90 start at 1000 steps, halved to
// 62.5, which gives a raw step of 1.6 and a result of 2.
double Parameter::niceStep (double span, double cap) const
{
    double k = std::pow (10.0, getDecimals()) * span;

    // An infinite count would never drop to the cap and the halving loop would not end. Such a
    // span, or one that is not positive, is treated as a single step.
    if (! std::isfinite (k) || ! (k > 0.0))
        return std::abs (span);

    while (k > cap)
        k /= 2.0;

    double r = std::abs (span) / k;

    // Zero or infinity would keep one of the scaling loops below running forever.
    if (! std::isfinite (r) || ! (r > 0.0))
        return std::abs (span);

    // Splits the step into a number from 1 up to 10 and a power of ten, so 0.03 becomes 3 with
    // exponent -2.
    int exponent = 0;

    while (r >= 10.0)
    {
        r /= 10.0;
        ++exponent;
    }

    while (r < 1.0)
    {
        r *= 10.0;
        --exponent;
    }

    double mantissa = 1.0;
    double best = std::abs (r - 1.0);

    // The candidate 10 lets a step such as 9 round up to the next power of ten. The strict
    // comparison gives ties to the smaller candidate, so 3.5 becomes 2 and not 5.
    for (const double candidate : { 2.0, 5.0, 10.0 })
    {
        const double distance = std::abs (r - candidate);

        if (distance < best)
        {
            mantissa = candidate;
            best = distance;
        }
    }

    return mantissa * std::pow (10.0, exponent);
}

double Parameter::roundToPrecision (double x) const
{
    return roundToDecimals (getDecimals(), x);
}

double Parameter::roundToTextStep (double x) const
{
    return getNumSteps() != 0 ? x : roundToPrecision (x);
}

double Parameter::roundToDecimals (int decimalCount, double x) const
{
    if ((flags & noRounding) != 0)
        return x;

    const double scale = std::pow (10.0, decimalCount);
    // Halves go up towards positive infinity for both signs: with no decimals 2.5 becomes 3 and
    // -2.5 becomes -2.
    return std::floor (x * scale + 0.5) / scale;
}

//==============================================================================
void Parameter::setRange (int newDecimals, bool keepValue, double newMinimum, double newMaximum, double reset)
{
    const auto range = limits.load();

    // Repeating the current settings raises no change bits and leaves a narrowed visible range in
    // place, which setLimits would otherwise widen to the full range.
    if (newMinimum == range.minimum && newMaximum == range.maximum && reset == getResetValue() && newDecimals == getDecimals())
        return;

    // Ranges come from custom models too; a range without extent or a number that is not finite
    // would make every mapping meaningless.
    if (! std::isfinite (newMinimum) || ! std::isfinite (newMaximum) || ! std::isfinite (reset)
        || ! (newMinimum < newMaximum))
        return;

    if (keepValue)
    {
        // The limits go in first because the conversion below reads them. The stored number itself
        // is not rewritten, only its position, which is taken from the limited value.
        setLimits (newMinimum, newMaximum);
        decimals.store (newDecimals, std::memory_order_relaxed);
        normalisedValue = convertToNormalised (getValue());
        setChanged (valueChange);
    }
    else
    {
        // The position is read before the limits change because it is limited by the visible
        // range, which setLimits replaces.
        const float position = getNormalisedValue();
        setLimits (newMinimum, newMaximum);
        decimals.store (newDecimals, std::memory_order_relaxed);
        // Forced, so that the change bits are raised even when the position, or the step of a
        // stepped parameter, comes out the same.
        setNormalisedValue (true, valueChange, position);
    }

    resetValue.store (reset, std::memory_order_relaxed);
    defaultValue.store (reset, std::memory_order_relaxed);
    setChanged (rangeChange);
}

// Narrows what the getters report without touching the stored value. A stored 8 under a visible
// range of 0..5 reads as 5, and reads as 8 again once the visible range is widened. Only the reset
// value is replaced here, not the default.
void Parameter::setVisibleRange (int newDecimals, double newMinimum, double newMaximum, double reset)
{
    const double oldValue = getValue();
    const float oldPosition = getNormalisedValue();

    auto range = limits.load();
    // The visible ends cannot reach beyond the full range, and both are stored in one go so that
    // readers never meet half of the change.
    range.visibleMinimum = juce::jmax (range.minimum, newMinimum);
    range.visibleMaximum = juce::jmin (range.maximum, newMaximum);
    limits.store (range);
    resetValue.store (reset, std::memory_order_relaxed);
    decimals.store (newDecimals, std::memory_order_relaxed);
    setChanged (visibleRangeChange);

    // Compares reported values, so value listeners are told only when the narrower range actually
    // moves what they read.
    if (getValue() != oldValue || getNormalisedValue() != oldPosition)
        setChanged (valueChange);
}

// Also resets the visible range to the full range, so a narrower one has to be applied again
// afterwards.
void Parameter::setLimits (double newMinimum, double newMaximum)
{
    limits.store ({ newMinimum, newMaximum, newMinimum, newMaximum });
}

// Works from the plain value, so the position follows the rounded number, unlike
// setNormalisedValue, which keeps the caller's position. The number is not limited before it is
// stored; getValue does that on reading. NaN is ignored.
void Parameter::setValue (bool force, double x)
{
    if (x != x)
        return;

    x = roundToTextStep (x);
    const float normalised = convertToNormalised (x);

    if (! force && x == value.load() && normalised == normalisedValue.load())
        return;

    value = x;
    normalisedValue = normalised;
    setChanged (valueChange);
}

//==============================================================================
double Parameter::getProcessingValue() const
{
    // Stepped parameters are stored unrounded by roundToTextStep, so the rounding to decimals is
    // applied here.
    return roundToPrecision (getValue());
}

int Parameter::getIntValue() const
{
    return NumberText::roundHalfUpToInt (getValue());
}

bool Parameter::getBoolValue() const
{
    return getValue() >= 0.5;
}

double Parameter::getValue() const
{
    const auto range = limits.load();
    return limit (value.load(), range.visibleMinimum, range.visibleMaximum);
}

bool Parameter::isAtMinimum() const
{
    // Compares with the full range, not the visible one. With range 0..10, visible 2..10 and a
    // stored 0, the reported value is 2 and this is false.
    return getValue() <= limits.load().minimum;
}

bool Parameter::isAtMaximum() const
{
    return getValue() >= limits.load().maximum;
}

void Parameter::setDefaultNormalised (float normalised)
{
    setDefaultValue (convertFromNormalised (normalised));
}

void Parameter::setDefaultValue (double x)
{
    // NaN is never equal to anything, so without its own test it would be stored and flagged as a
    // change.
    if (x != x || x == defaultValue.load (std::memory_order_relaxed))
        return;

    defaultValue.store (x, std::memory_order_relaxed);
    setChanged (defaultChange);
}

int Parameter::getMinimumInt() const
{
    return NumberText::roundHalfUpToInt (limits.load().minimum);
}

int Parameter::getMaximumInt() const
{
    return NumberText::roundHalfUpToInt (limits.load().maximum);
}

int Parameter::getDefaultInt() const
{
    return NumberText::roundHalfUpToInt (getDefaultValue());
}

//==============================================================================
juce::String Parameter::getText() const
{
    return valueToText (getValue());
}

juce::String Parameter::getTextWithLabel() const
{
    return valueToTextWithLabel (getValue());
}

bool Parameter::setValueFromText (const juce::String& text)
{
    double x = 0.0;

    if (! textToValue (text, x))
        return false;

    // The value read is kept as it is (within the range) instead of being rebuilt from its
    // single-precision position, which would move a large whole number such as the maker-wide
    // id by several units.
    const auto range = limits.load();
    // Limits to the full range, so a text outside a narrowed visible range is still stored as
    // written and reappears when that range widens.
    x = roundToTextStep (limit (x, range.minimum, range.maximum));
    storeValue (false, valueChange, convertToNormalised (x), x);
    return true;
}

// Linear mapping, with the position flipped first when inverted: in 0..200, position 0.25 gives
// 50, or 150 if inverted. Positions outside 0..1 give the nearest end.
double Parameter::convertFromNormalised (float normalised) const
{
    const auto range = limits.load();
    double q = normalised;

    if ((flags & inverted) != 0)
        q = 1.0 - q;

    // Written as a negated test so that NaN also lands on the minimum. Returning the ends directly
    // avoids rounding error, which valueToText relies on when it compares with them to choose a
    // limit text.
    if (! (q > 0.0))
        return range.minimum;

    if (q >= 1.0)
        return range.maximum;

    return range.minimum + q * (range.maximum - range.minimum);
}

float Parameter::convertToNormalised (double x) const
{
    const auto range = limits.load();
    const double span = range.maximum - range.minimum;

    // A range without extent would divide by zero below.
    if (! (span > 0.0))
        return 0.0f;

    // Limiting first keeps the result within 0..1 for every input, and turns NaN into the minimum.
    double t = (limit (x, range.minimum, range.maximum) - range.minimum) / span;

    if ((flags & inverted) != 0)
        t = 1.0 - t;

    return (float) t;
}

juce::String Parameter::normalisedToText (float normalised) const
{
    return valueToText (convertFromNormalised (normalised));
}

juce::String Parameter::normalisedToTextWithLabel (float normalised) const
{
    return valueToTextWithLabel (convertFromNormalised (normalised));
}

// Alias texts are tested on the unrounded number. With minimum 0 and one decimal, 0.04 is
// therefore formatted as a number and does not show the minimum text. The centre text needs an
// exact match.
juce::String Parameter::valueToText (double x) const
{
    const auto range = limits.load();

    if (x <= range.minimum && minText.isNotEmpty())
        return minText;

    if (x >= range.maximum && maxText.isNotEmpty())
        return maxText;

    if (x == centre && centreText.isNotEmpty())
        return centreText;

    if (const int d = getDecimals(); d != 0)
        return NumberText::formatFixed (roundToPrecision (x), d);

    return NumberText::formatRounded (x);
}

juce::String Parameter::valueToTextWithLabel (double x) const
{
    const auto range = limits.load();
    // Repeats the limit tests of valueToText so that the label follows numbers but not a minimum
    // or maximum text, as in "Off" rather than "Off dB".
    const bool showsLimitText = (x <= range.minimum && minText.isNotEmpty()) || (x >= range.maximum && maxText.isNotEmpty());

    if (label.isEmpty() || showsLimitText)
        return valueToText (x);

    return valueToText (x) + " " + label;
}

// A number wins over the alias texts, which are compared without regard to case only when no
// number can be read. The number is passed on without limiting, so callers that need it in range
// must limit it themselves.
bool Parameter::readNumberOrAlias (const juce::String& text, double& out, bool withCentre) const
{
    const double fallback = getValue();
    double x = 0.0;

    if (NumberText::readLeadingDouble (text.replaceCharacter (',', '.'), x))
    {
        out = x;
        return true;
    }

    if (minText.isNotEmpty() && text.equalsIgnoreCase (minText))
    {
        out = getMinimum();
        return true;
    }

    if (maxText.isNotEmpty() && text.equalsIgnoreCase (maxText))
    {
        out = getMaximum();
        return true;
    }

    if (withCentre && centreText.isNotEmpty() && text.equalsIgnoreCase (centreText))
    {
        out = centre;
        return true;
    }

    out = fallback;
    return false;
}

bool Parameter::textToValue (const juce::String& text, double& out) const
{
    return readNumberOrAlias (text, out, true);
}

bool Parameter::userTextToValue (const juce::String& text, double& out) const
{
    return textToValue (text, out);
}

bool Parameter::textToNormalised (const juce::String& text, float& out) const
{
    double x = 0.0;
    const bool ok = textToValue (text, x);
    // The conversion limits to the range, so a number beyond either end gives the position of that
    // end.
    out = convertToNormalised (x);
    return ok;
}

bool Parameter::userTextToNormalised (const juce::String& text, float& out) const
{
    double x = 0.0;
    const bool ok = userTextToValue (text, x);
    out = convertToNormalised (x);
    return ok;
}

//==============================================================================
bool Parameter::hasChanged (uint32_t bits) const
{
    return (changeBits.load() & bits) != 0;
}

bool Parameter::checkAndClearChanged (uint32_t bits)
{
    // A plain read first spares pollers the costlier atomic write when nothing has changed.
    if ((changeBits.load() & bits) == 0)
        return false;

    // fetch_and returns the word as it was before clearing, so if two threads race for the same
    // single bit, only one of them gets true. With several bits, all are cleared and one set bit
    // is enough for true.
    return (changeBits.fetch_and (~bits) & bits) != 0;
}

void Parameter::setChanged (uint32_t bits)
{
    // Bits are added to those already pending, so a change stays recorded until its consumer
    // clears it.
    if (bits != 0)
        changeBits.fetch_or (bits);
}

//==============================================================================
bool Parameter::appendSnapValue (double x)
{
    if ((int) snapValues.size() >= maxSnapValues)
        return false;

    snapValues.push_back (x);
    return true;
}

void Parameter::setSnapMap (const juce::String& specification)
{
    if (specification.startsWithChar (':'))
        setSnapSeries (specification);
    else
        setSnapList (specification);
}

// Reads each part as a value text and completes the list with the range ends: in range 0..10,
// "2,5" gives 0, 2, 5, 10. The comma separates parts, so a number with a decimal comma has to be
// quoted.
void Parameter::setSnapList (const juce::String& specification)
{
    const auto parts = splitQuoted (specification, ',');
    const auto range = limits.load();
    snapValues.clear();

    for (int i = 0; i < parts.size(); ++i)
    {
        // Leave room for the maximum that closes the list.
        if ((int) snapValues.size() >= maxSnapValues - 1)
            break;

        double x = 0.0;

        if (! textToValue (parts[i], x))
            continue;

        if (i == 0 && x != range.minimum)
            appendSnapValue (range.minimum);

        appendSnapValue (x);
    }

    const double last = snapValues.empty() ? 0.0 : snapValues.back();

    if (last != range.maximum)
        appendSnapValue (range.maximum);
}

void Parameter::setSnapSeries (const juce::String& specification)
{
    const auto fields = splitQuoted (specification.substring (1), ':');
    // StringArray returns an empty string for an index past the end, so a series with fewer than
    // three fields can be read the same way. An empty low or high field keeps the end of the
    // visible range.
    const juce::String lowField = fields[0], highField = fields[1], stepField = fields[2];

    const auto range = limits.load();
    double low = range.visibleMinimum, high = range.visibleMaximum, x = 0.0;

    if (lowField.isNotEmpty() && textToValue (lowField, x))
        low = x;

    if (highField.isNotEmpty() && textToValue (highField, x))
        high = x;

    enum class Mode { steps, linear, normalised };
    Mode mode = Mode::linear;
    int count = 0;
    double step = 0.0;

    if (stepField.endsWithChar ('S'))
    {
        mode = Mode::steps;

        // A count of zero would divide by zero when the distance between positions is worked out.
        if (! NumberText::readLeadingInt (stepField, count) || count == 0)
            count = 10;
    }
    else
    {
        if (! NumberText::readLeadingDouble (stepField, step) || step == 0.0)
            step = 1.0;

        // A plain number steps linearly unless a subclass reports otherwise through
        // hasLinearSnapSteps; the "L" suffix forces linear steps either way.
        if (! stepField.endsWithChar ('L') && ! hasLinearSnapSteps())
            mode = Mode::normalised;
    }

    snapValues.clear();

    // Positions on the normalised scale advance in single precision, as a knob's do. A series
    // whose step does not advance (a negative count or step, or one lost to rounding) ends after
    // its first value; the cap on snap values ends any other.
    auto walkPositions = [this] (float from, float to, float delta)
    {
        // The negated comparison also refuses NaN ends.
        if (! (to >= from))
            return;

        for (float p = from; p <= to;)
        {
            if (! appendSnapValue (convertFromNormalised (p)))
                return;

            const float next = p + delta;

            if (! (next > p))
                return;

            p = next;
        }
    };

    switch (mode)
    {
        case Mode::steps:
        {
            const float a = convertToNormalised (low), b = convertToNormalised (high);
            // Divides the distance between the two positions evenly. In a range of 0..100,
            // ":0:100:4S" moves by 0.25 and gives 0, 25, 50, 75 and 100.
            walkPositions (a, b, (b - a) / (float) count);
            break;
        }

        case Mode::normalised:
        {
            const float a = convertToNormalised (low), b = convertToNormalised (high);
            // The plain step is turned into a distance between positions once, at the low end, and
            // then repeated. Where a subclass converts along a curve, the plain gaps therefore
            // vary.
            walkPositions (a, b, convertToNormalised (low + step) - a);
            break;
        }

        case Mode::linear:
        {
            if (! (high >= low))
                break;

            // Adds in plain units and double precision, without going through positions:
            // ":0:2:0.5L" gives 0, 0.5, 1, 1.5 and 2.
            for (double v = low; v <= high;)
            {
                if (! appendSnapValue (v))
                    break;

                const double next = v + step;

                if (! (next > v))
                    break;

                v = next;
            }

            break;
        }
    }
}

// Picks a nice step for at most 15 steps and writes the map as text. For range 0..100 without
// decimals, the count is halved to 12.5, the raw step 8 becomes 10, and the positions advance by
// 0.1.
void Parameter::createDefaultSnapMap()
{
    const auto range = limits.load();
    const double span = range.maximum - range.minimum;
    const double step = niceStep (span, 15.0);
    const double delta = span > 0.0 ? 1.0 / (span / step) : 0.0;

    juce::String text;
    double p = 0.0;

    for (int i = 0; i < maxSnapValues; ++i)
    {
        // Going through the text means each snap value is one the parameter can display, rounded
        // to its decimals, and not a raw sum of steps.
        text << normalisedToText ((float) p) << ",";

        // Without a positive advance the loop would write the same text until the cap.
        if (! (delta > 0.0))
            break;

        p += delta;

        if (! (p <= 1.0))
            break;
    }

    // Drops the trailing comma, which splitQuoted would turn into an extra empty part.
    setSnapMap (text.dropLastCharacters (1));
}
