// The analysis cache beside an audio file: written only where nothing is or an earlier cache is.

#include "analysis/ReferenceFile.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
// Empties what an earlier run left behind. The tests count files and depend on a path being
// unused, so leftovers would change their outcome.
juce::File freshFolder (const juce::String& name)
{
    auto folder = testenv::homeFolder().getChildFile ("cache-files").getChildFile (name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

// Returned by value; a call such as levels (-10.0).data() is valid for the duration of the full
// expression it appears in, which covers the save.
std::array<double, ReferenceFile::numPoints> levels (double value)
{
    std::array<double, ReferenceFile::numPoints> out {};
    out.fill (value);
    return out;
}
} // namespace

TEST (ReferenceFileCache, ACacheIsWrittenWhereNothingOrAnEarlierCacheIs)
{
    const auto folder = freshFolder ("replace");
    const auto cache = folder.getChildFile ("song.ferrowinref");

    ASSERT_TRUE (ReferenceFile::saveCache (cache, levels (-10.0).data()));
    EXPECT_TRUE (ReferenceFile::isCacheFile (cache));

    // Read like any reference file, the mark ignored.
    auto read = ReferenceFile::load (cache);
    ASSERT_TRUE (read.ok) << read.error;
    // One point stands for the curve, since levels() gives all points the same value.
    EXPECT_DOUBLE_EQ (read.curve.levels[10], -10.0);

    // The second save meets the first one's cache and has to replace it, as the new level of -20
    // shows.
    ASSERT_TRUE (ReferenceFile::saveCache (cache, levels (-20.0).data()));
    read = ReferenceFile::load (cache);
    ASSERT_TRUE (read.ok);
    EXPECT_DOUBLE_EQ (read.curve.levels[10], -20.0);

    // Nothing but the cache is left in the folder: no temporary file stays behind.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // Counts hidden files too, so a temporary file with a leading dot would be found here even
    // though the count above skips it.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST (ReferenceFileCache, WhatIsNotAnEarlierCacheIsLeftAlone)
{
    const auto folder = freshFolder ("foreign");
    const auto target = folder.getChildFile ("other.txt");
    ASSERT_TRUE (target.replaceWithText ("the user's own notes"));

    struct Case
    {
        const char* name;
        // Puts the obstacle at the given path and reports whether that worked, so a failed setup
        // is not mistaken for a refusal.
        std::function<bool (const juce::File&)> make;
    };
    // Links are refused whatever they point to, even a genuine cache, and so is an empty file. The
    // lambdas capture target and folder by value.
    const Case cases[] = {
        { "a user's own reference file", [] (const juce::File& f)
          { return ReferenceFile::save (f, levels (-3.0).data()); } },
        { "some other text", [] (const juce::File& f) { return f.replaceWithText ("<Reference><Entry"); } },
        { "an empty file", [] (const juce::File& f) { return f.create().wasOk(); } },
        { "a folder", [] (const juce::File& f) { return f.createDirectory().wasOk(); } },
        { "a link to a file", [target] (const juce::File& f) { return target.createSymbolicLink (f, true); } },
        { "a link to a cache", [folder] (const juce::File& f)
          {
              // A real cache has to exist first, so that the link itself is the sole reason for
              // refusal.
              const auto real = folder.getChildFile ("real-cache.ferrowinref");
              return ReferenceFile::saveCache (real, levels (-1.0).data()) && real.createSymbolicLink (f, true);
          } },
        { "a dangling link", [folder] (const juce::File& f)
          { return folder.getChildFile ("gone").createSymbolicLink (f, true); } },
        { "a pipe", [] (const juce::File& f) { return ::mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0; } },
    };

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (juce::String (c.name).replaceCharacter (' ', '-') + ".ferrowinref");
        ASSERT_TRUE (c.make (file)) << c.name;
        juce::MemoryBlock before;
        // Contents are read from plain files alone: a folder has none, and reading the pipe would
        // wait for a writer.
        const bool regular = ReferenceFile::isRegularFile (file) && ! file.isSymbolicLink();
        if (regular)
            file.loadFileAsData (before);

        EXPECT_FALSE (ReferenceFile::isCacheFile (file)) << c.name;
        EXPECT_FALSE (ReferenceFile::saveCache (file, levels (-30.0).data())) << c.name;

        if (regular)
        {
            juce::MemoryBlock after;
            file.loadFileAsData (after);
            // As text: comparing two empty blocks would hand a null pointer to memcmp.
            EXPECT_EQ (before.toBase64Encoding(), after.toBase64Encoding()) << c.name;
        }
    }
    // Checked after the loop because one case links to this file; a save that followed the link
    // would have overwritten it.
    EXPECT_EQ (target.loadFileAsString(), "the user's own notes");
}

TEST (ReferenceFileCache, APipeNamedLikeAReferenceFileIsRefusedWithoutBeingOpened)
{
    // Opening a pipe for reading waits for a writer that never comes.
    const auto file = freshFolder ("pipe").getChildFile ("song.ferrowinref");
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);

    // The kind of file has to be tested before it is opened. If that order changed, this call
    // would hang rather than return a failure.
    const auto read = ReferenceFile::load (file);
    EXPECT_FALSE (read.ok);
    EXPECT_EQ (read.error, "File doesn't exist");
}
