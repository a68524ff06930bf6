// libFuzzer target for what pasted text and host state do to the audio. The first byte chooses
// the reader (bit 0: a pasted text, or a host state block wrapping the text) and the host rate
// (bits 1-2); the rest is the text. After each input the processor plays a tone, which must stay
// finite and within the output ceiling whatever the input set. Then sane values return (the same
// state with every section neutral and no custom model): the tone must come through in full once
// the latency and the 50 ms ramps of the switches have passed. Both changes must also go from the
// old setting's output to the new one without overshoot: in the 100 ms after each, the output
// peaks at most 1 dB above the larger of the two settings' steady peaks. That holds for the
// product's own controls at one quality and channel mode, with the output linear and without auto
// gain; a compressor's attack, the auto-gain ramp and a custom model's resonance struck by the
// tone may rise by design, so those changes are not measured.

#include "core/ProductParameters.h"
#include "core/SarnivoTemplateAudioProcessor.h"
#include "dsp/design/OperatingLimits.h"
#include "FuzzSession.h"
#include "support/HostStateBlock.h"
#include "ui/frame/ClipboardState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
constexpr int blockSize = 1024;
constexpr double oneDb = 1.1220184543019633;

// The ceiling as the single-precision output may round it.
constexpr double ceiling = operatingLimits::outputCeiling * (1.0 + 1.0e-6);
constexpr double rates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };

struct Session
{
    Session()
    {
        // Offline, every block rebuilds a waiting "Live" design first: what the blocks carry does
        // not depend on when the "eq" thread gets to it.
        processor.setNonRealtime (true);
        processor.setPlayConfigDetails (2, 2, rate, blockSize);
        processor.prepareToPlay (rate, blockSize);

        for (int i = 0; i < blockSize; ++i)
            tone[i] = (float) (0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / 48000.0));
    }

    void prepare (double newRate)
    {
        if (newRate == rate)
            return;

        rate = newRate;
        processor.setPlayConfigDetails (2, 2, rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
    }

    /** The messages the processor left for the message thread (model ranges, a quality change). */
    static void runMessages()
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
    }

    /** One block of the tone on both channels; the largest output sample (infinite for one that
        is not finite) and the output's mean square. */
    std::pair<double, double> play()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, tone, blockSize);

        processor.processBlock (buffer, midi);

        double largest = 0.0, power = 0.0;

        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const double y = buffer.getSample (ch, i);
                largest = std::isfinite (y) ? std::max (largest, std::abs (y)) : INFINITY;
                power += y * y;
            }
        }

        return { largest, power / (2 * blockSize) };
    }

    /** What decides whether a change is measured: the quality and channel mode, and whether the
        output is a filter of the product's own controls (no saturation stage, no auto gain, no
        custom model). */
    juce::String measuredSetting()
    {
        juce::XmlElement state ("Ferrowin");
        processor.paramController.writeCurrentValuesToXml (state);
        bool ownFilter = state.getStringAttribute ("outSatModelParam") == "Linear" && state.getStringAttribute ("eqSatParam") == "Off"
                         && state.getStringAttribute ("autoGainParam") == "Off";

        for (int i = 0; i < state.getNumAttributes(); ++i)
            if (state.getAttributeName (i).startsWith ("CUSTOM_MODEL_") && state.getAttributeValue (i).isNotEmpty())
                ownFilter = false;

        return ownFilter ? state.getStringAttribute ("qualityParam") + " " + state.getStringAttribute ("modeParam") : juce::String();
    }

    struct AfterChange
    {
        double transient = 0.0; // the largest peak in the first 100 ms
        double steady = 0.0;    // the last block's peak
        double power = 0.0;     // the last block's mean square
    };

    /** Plays `blocks` blocks of the tone after a change, running the messages after each. */
    AfterChange playAfterChange (int blocks)
    {
        const int window = (int) std::ceil (0.1 * rate / blockSize);
        AfterChange after;

        for (int k = 0; k < blocks; ++k)
        {
            const auto [largest, power] = play();

            if (largest > ceiling)
                __builtin_trap();

            if (k < window)
                after.transient = std::max (after.transient, largest);

            after.steady = largest;
            after.power = power;
            Session::runMessages();
        }

        return after;
    }

    void restore (const juce::String& text)
    {
        const auto block = testenv::hostStateBlock (text);
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    /** The live state with every section neutral (0 dB, filters and output stage out, not
        bypassed) and no custom model; quality, channel mode and the rest as they are. */
    juce::String saneState()
    {
        juce::XmlElement state ("Ferrowin");
        processor.paramController.writeCurrentValuesToXml (state);

        for (const char* id : { "lowBandGainParam", "midBandGainParam", "highBandGainParam", "tiltValueParam", "outGainParam" })
            state.setAttribute (id, "0");

        for (const char* id : { "lpBypassParam", "hpBypassParam" })
            state.setAttribute (id, "On");

        state.setAttribute ("outSatModelParam", "Linear");
        state.setAttribute ("autoGainParam", "Off");
        state.setAttribute ("bypassParam", "Off");

        for (int i = state.getNumAttributes(); --i >= 0;)
            if (state.getAttributeName (i).startsWith ("CUSTOM_MODEL_"))
                state.removeAttribute (state.getAttributeName (i));

        return state.toString (juce::XmlElement::TextFormat().singleLine());
    }

    juce::ScopedJuceInitialiser_GUI juce;
    SarnivoTemplateAudioProcessor processor;
    double rate = 44100.0;
    float tone[blockSize];
};

std::unique_ptr<Session> session;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Presets a state names are stored in the settings folder.
    startIsolatedSession (session);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;

    auto& s = *session;
    s.prepare (rates[(data[0] >> 1) & 3]);

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data + 1), (int) size - 1);

    // The sane state of the last input (or the first state) has settled: its steady peak.
    const auto settingBefore = s.measuredSetting();
    const double before = s.play().first;

    if ((data[0] & 1) == 0)
        ClipboardState::applyPastedState (s.processor.paramController, text);
    else
        s.restore (text);

    // The first block hands the values over; the message thread then sets the model's ranges.
    // 0.4 s settles every section of the product's controls (10 Hz ones included).
    const auto changed = s.playAfterChange ((int) std::ceil (0.4 * s.rate / blockSize));
    const auto setting = s.measuredSetting();
    const auto overshoots = [] (const Session::AfterChange& after, double old)
    { return after.transient > std::max (old, after.steady) * oneDb + 1.0e-6; };

    if (setting.isNotEmpty() && setting == settingBefore && overshoots (changed, before))
        __builtin_trap();

    // Sane values, and the tone back in full once the latency (183 frames at most) and the
    // switches' 50 ms ramps have passed. The auto-gain factor's ramp may start anew as the
    // parameters arrive one by one, so a few of its lengths are allowed.
    s.restore (s.saneState());
    const auto sane = s.playAfterChange ((int) std::ceil ((0.15 * s.rate + 183.0) / blockSize) + 1);

    if (sane.power < 0.01)
        __builtin_trap();

    if (setting.isNotEmpty() && setting == s.measuredSetting() && overshoots (sane, changed.steady))
        __builtin_trap();

    return 0;
}
