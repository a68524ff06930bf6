#pragma once

#include <juce_core/juce_core.h>

#include <fstream>
#include <string>

/** What the system counts of this process and its threads (Linux's /proc), for tests of what an
    operation reads and holds. */
namespace testenv
{
/** A value of a "key: value" line of a /proc file, or -1. */
inline juce::int64 procValue (const char* path, const std::string& key)
{
    std::ifstream in (path);
    std::string word;
    long long value = 0;
    while (in >> word)
        if (word == key && in >> value)
            return value;
    return -1;
}

/** The bytes the calling thread has read through the system so far, as the kernel counts them;
    -1 where the system keeps no such count. */
inline juce::int64 bytesReadByThisThread()
{
    return procValue ("/proc/thread-self/io", "rchar:");
}

/** How far the process's resident memory rises above where it stood at construction, at its
    peak: the kernel's peak is reset at construction. -1 where the system cannot reset it. */
class PeakMemoryGrowth
{
public:
    PeakMemoryGrowth()
    {
        std::ofstream ("/proc/self/clear_refs") << "5";
        start = procValue ("/proc/self/status", "VmRSS:");
        if (procValue ("/proc/self/status", "VmHWM:") > start + 1024)
            start = -1; // the peak was not reset
    }

    /** In bytes. */
    juce::int64 bytes() const
    {
        const auto peak = procValue ("/proc/self/status", "VmHWM:");
        return start < 0 || peak < 0 ? -1 : (peak - start) * 1024;
    }

private:
    juce::int64 start = -1;
};
} // namespace testenv
