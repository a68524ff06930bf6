// libFuzzer target for the reference-file reader: any bytes, read as a file's bytes are read,
// must give one of the reader's own answers and never a level outside -200 .. +200 dB.

#include "analysis/ReferenceFile.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const juce::MemoryBlock bytes (data, size);
    const auto result = ReferenceFile::parse (bytes.toString());

    if (result.ok)
    {
        for (double v : result.curve.levels)
            if (! std::isfinite (v) || v < ReferenceFile::missingLevelDb || v > ReferenceFile::maxLevelDb)
                __builtin_trap();
    }
    else if (result.error.isEmpty())
    {
        __builtin_trap();
    }

    return 0;
}
