#include "platform/FileTime.h"

#include <sys/stat.h>

namespace FileTime
{
juce::int64 modificationMs (const juce::String& path)
{
    struct stat info {};
    if (path.isEmpty() || ::stat (path.toRawUTF8(), &info) != 0)
        return 0;

#if defined(__APPLE__)
    const auto& time = info.st_mtimespec;
#else
    const auto& time = info.st_mtim;
#endif
    return (juce::int64) time.tv_sec * 1000 + (juce::int64) (time.tv_nsec / 1000000);
}
} // namespace FileTime
