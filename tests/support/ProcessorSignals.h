#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <functional>
#include <vector>

/** Driving a whole audio processor (ours in process, or the built plug-in in a host) with test
    signals through its single-precision stereo callback, in host-sized blocks. */
namespace processorSignals
{
/** The parameter a host shows under this name, or nullptr. */
inline juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* parameter : processor.getParameters())
        if (parameter->getName (1024) == name)
            return parameter;

    return nullptr;
}

/** Sets a parameter as a host does, from the value text the plug-in reads. False when there is
    no such parameter. */
inline bool setParameterText (juce::AudioProcessor& processor, const juce::String& name, const juce::String& text)
{
    auto* parameter = findParameter (processor, name);

    if (parameter == nullptr)
        return false;

    parameter->setValue (parameter->getValueForText (text));
    return true;
}

/** Runs both channels of a signal through the processor in blocks of blockSize (the last one
    shorter) and returns both output channels. */
inline std::vector<std::vector<float>> process (juce::AudioProcessor& processor,
                                                const std::vector<float>& left,
                                                const std::vector<float>& right,
                                                int blockSize,
                                                const std::function<void (int block)>& beforeBlock = {})
{
    const int total = (int) left.size();
    std::vector<std::vector<float>> out (2, std::vector<float> ((size_t) total));
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0, index = 0; start < total; start += blockSize, ++index)
    {
        const int n = std::min (blockSize, total - start);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
        std::copy (left.begin() + start, left.begin() + start + n, block.getWritePointer (0));
        std::copy (right.begin() + start, right.begin() + start + n, block.getWritePointer (1));

        if (beforeBlock)
            beforeBlock (index);

        processor.processBlock (block, midi);

        for (int ch = 0; ch < 2; ++ch)
            std::copy (block.getReadPointer (ch), block.getReadPointer (ch) + n, out[(size_t) ch].begin() + start);
    }

    return out;
}

/** Blocks of silence, so that the processor takes over parameter changes made by a host. */
inline void settle (juce::AudioProcessor& processor, int blockSize, int blocks = 8)
{
    const std::vector<float> silence ((size_t) (blockSize * blocks), 0.0f);
    process (processor, silence, silence, blockSize);
}

inline std::vector<float> sine (double frequency, double rate, int length, double amplitude = 0.1)
{
    std::vector<float> x ((size_t) length);

    for (int i = 0; i < length; ++i)
        x[(size_t) i] = (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));

    return x;
}

inline std::vector<float> noise (int length, juce::int64 seed, float amplitude = 0.25f)
{
    juce::Random random (seed);
    std::vector<float> x ((size_t) length);

    for (auto& v : x)
        v = amplitude * (2.0f * random.nextFloat() - 1.0f);

    return x;
}

/** The steady-state level change of a sine in dB: one second of the tone, the RMS of the last
    half-second of the output over the input's (both channels carry the tone). */
inline double sineGainDb (juce::AudioProcessor& processor, double frequency, double rate, int blockSize)
{
    const int length = (int) rate;
    const auto x = sine (frequency, rate, length);
    const auto y = process (processor, x, x, blockSize);

    double in = 0.0, out = 0.0;

    for (int i = length / 2; i < length; ++i)
    {
        in += (double) x[(size_t) i] * x[(size_t) i];
        out += (double) y[0][(size_t) i] * y[0][(size_t) i];
    }

    return 10.0 * std::log10 (out / in);
}
} // namespace processorSignals
