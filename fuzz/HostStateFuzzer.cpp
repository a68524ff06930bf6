// libFuzzer target for the host state: any bytes handed to the product processor as a state
// block. Afterwards the processor still writes a state block that restores to itself, a block
// without the state's magic leaves the factory values, and an audio block runs with whatever was
// applied (custom model texts included).

#include "core/SarnivoTemplateAudioProcessor.h"
#include "FuzzSession.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace
{
struct Session
{
    Session()
    {
        processor.prepareToPlay (44100.0, blockSize);
        processor.setStateInformation (nullptr, 0);
        factoryValues = valuesText();
    }

    juce::String valuesText()
    {
        juce::XmlElement values ("values");
        processor.paramController.writeCurrentValuesToXml (values);
        return values.toString();
    }

    juce::MemoryBlock state()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    void runBlock()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (0, i, i == 0 ? 1.0f : 0.0f);

        buffer.copyFrom (1, 0, buffer, 0, 0, blockSize);
        processor.processBlock (buffer, midi);
    }

    static constexpr int blockSize = 64;

    juce::ScopedJuceInitialiser_GUI juce;
    SarnivoTemplateAudioProcessor processor;
    juce::String factoryValues;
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
    auto& s = *session;
    s.processor.setStateInformation (data, (int) size);

    if (size < 4 || std::memcmp (data, "VC2!", 4) != 0)
        if (s.valuesText() != s.factoryValues)
            __builtin_trap();

    const auto written = s.state();

    if (written.getSize() < 9 || std::memcmp (written.getData(), "VC2!", 4) != 0)
        __builtin_trap();

    s.processor.setStateInformation (written.getData(), (int) written.getSize());

    if (s.state() != written)
        __builtin_trap();

    s.runBlock();
    return 0;
}
