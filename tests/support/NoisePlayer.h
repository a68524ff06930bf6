#pragma once

#include "support/TestEnvironment.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** Noise through a processor (ours, or the built plug-in in a host) as a playing host feeds it:
    blocks on demand, or in real time while the message loop runs, so that the editor's analyser
    and meters stay alive. */
class NoisePlayer
{
public:
    NoisePlayer (juce::AudioProcessor& processorToFeed, double rate, int samplesPerBlock, juce::int64 seed = 1)
        : processor (processorToFeed), sampleRate (rate), blockSize (samplesPerBlock), buffer (2, samplesPerBlock), random (seed)
    {
    }

    void playBlocks (int count)
    {
        for (int b = 0; b < count; ++b)
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, 0.25f * (2.0f * random.nextFloat() - 1.0f));

            processor.processBlock (buffer, midi);
        }
    }

    /** Handles messages for about this long, playing the blocks that fall due meanwhile. */
    void runFor (int milliseconds)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        double fed = 0.0;

        testenv::pumpMessagesUntil ([&]
        {
            const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

            for (; fed < elapsed; fed += 1000.0 * blockSize / sampleRate)
                playBlocks (1);

            return elapsed >= milliseconds;
        }, milliseconds + 5000);
    }

private:
    juce::AudioProcessor& processor;
    const double sampleRate;
    const int blockSize;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    juce::Random random;
};
