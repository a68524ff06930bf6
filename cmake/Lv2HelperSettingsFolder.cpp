// Linked into JUCE's LV2 manifest helper, which constructs the plug-in at build time to write its
// manifest. The plug-in reads and writes the maker's settings folder on construction: before the
// helper's main runs, HOME and XDG_CONFIG_HOME point at a fresh temporary folder (removed at
// exit), so the builder's own settings stay untouched and their user presets never end up in the
// manifest's preset list.

#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <string>

namespace
{
int removeEntry (const char* path, const struct stat*, int, struct FTW*)
{
    return std::remove (path);
}

struct FreshSettingsFolder
{
    FreshSettingsFolder()
    {
        const char* temp = std::getenv ("TMPDIR");
        std::string pattern = std::string (temp != nullptr && *temp != 0 ? temp : "/tmp") + "/ferrowin-lv2-helper-XXXXXX";

        if (mkdtemp (pattern.data()) == nullptr)
            return;

        folder = pattern;
        setenv ("HOME", folder.c_str(), 1);
        setenv ("XDG_CONFIG_HOME", (folder + "/.config").c_str(), 1);
    }

    ~FreshSettingsFolder()
    {
        if (! folder.empty())
            nftw (folder.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }

    std::string folder;
};

const FreshSettingsFolder freshSettingsFolder;
} // namespace
