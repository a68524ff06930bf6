#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace testenv
{
/** A state text wrapped as the framework wraps a host state block: "VC2!", the text's length
    (32-bit little-endian), the text, a zero byte. */
inline juce::MemoryBlock hostStateBlock (const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out << text;
    out.writeByte (0);
    return out.getMemoryBlock();
}

/** Gives the processor a state block as a host does. */
inline void restore (juce::AudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}
} // namespace testenv
