// libFuzzer target for the local-data package import: any bytes, written as the chosen package
// file, imported into a scratch maker folder. A refused package leaves the maker folder as it was
// and says why; an accepted one leaves a "global.conf"; nothing is ever left beside the folders.

#include "core/LocalDataManager.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <set>
#include <string>

namespace
{
const juce::String sentinel = "<Sarnivo sliderMode=\"1\"/>";

struct Scratch
{
    Scratch()
    {
        char pattern[] = "/tmp/ferrowin-package-fuzz-XXXXXX";

        if (::mkdtemp (pattern) == nullptr)
            std::abort();

        directory = juce::File (pattern);
        folders = LocalDataFolders::in (directory);
        package = directory.getChildFile ("package.zip");
        reset();
    }

    ~Scratch()
    {
        deleteLocalData (folders);
        package.deleteFile();
        directory.deleteFile();
    }

    void reset()
    {
        deleteLocalData (folders);
        folders.maker.createDirectory();
        folders.maker.getChildFile ("global.conf").replaceWithText (sentinel);
    }

    /** The names in the scratch folder, read directly (the framework's listing skips some). */
    std::set<std::string> names() const
    {
        std::set<std::string> found;

        if (auto* dir = ::opendir (directory.getFullPathName().toRawUTF8()))
        {
            while (const auto* entry = ::readdir (dir))
                found.insert (entry->d_name);

            ::closedir (dir);
        }

        return found;
    }

    juce::File directory, package;
    LocalDataFolders folders;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static Scratch scratch;

    if (! scratch.package.replaceWithData (data, size))
        std::abort();

    const auto outcome = importLocalData (scratch.folders, scratch.package);
    const auto global = scratch.folders.maker.getChildFile ("global.conf");

    if (outcome.title.isEmpty() || scratch.folders.temp.exists())
        __builtin_trap();

    if (outcome.succeeded)
    {
        if (! global.existsAsFile() || global.isSymbolicLink())
            __builtin_trap();
    }
    else if (global.loadFileAsString() != sentinel)
    {
        __builtin_trap();
    }

    for (const auto& name : scratch.names())
        if (name != "." && name != ".." && name != "Sarnivo" && name != "Sarnivo.old" && name != "package.zip")
            __builtin_trap();

    if (outcome.succeeded)
        scratch.reset();

    return 0;
}
