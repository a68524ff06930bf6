/*
 * Sets a modification time on a temporary file and expects it back to the millisecond, directly
 * and through a symbolic link, with 0 for a missing file or an empty path.
 */
#include "platform/FileTime.h"
#include "support/FileTimes.h"

#include <gtest/gtest.h>

TEST (FileTime, KeepsMillisecondsThroughLinksAndAnswersZeroForNothing)
{
    const auto folder = juce::File::createTempFile ("file-time");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("settings.conf");
    ASSERT_TRUE (file.replaceWithText ("x"));
    const auto link = folder.getChildFile ("link.conf");
    ASSERT_TRUE (file.createSymbolicLink (link, true));

    // The trailing 123 would be lost if a step rounded to whole seconds.
    const juce::int64 written = 1700000000123;
    ASSERT_TRUE (setModificationTimeMs (file, written));

    EXPECT_EQ (FileTime::modificationMs (file.getFullPathName()), written);
    EXPECT_EQ (FileTime::modificationMs (link.getFullPathName()), written);
    EXPECT_EQ (FileTime::modificationMs (folder.getChildFile ("missing").getFullPathName()), 0);
    EXPECT_EQ (FileTime::modificationMs ({}), 0);

    folder.deleteRecursively();
}
