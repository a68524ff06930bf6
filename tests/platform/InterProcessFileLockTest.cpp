#include "platform/InterProcessFileLock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
class InterProcessFileLockTest : public ::testing::Test
{
protected:
    InterProcessFileLockTest() { folder.createDirectory(); }
    ~InterProcessFileLockTest() override { folder.deleteRecursively(); }

    juce::File folder = juce::File::createTempFile ("lock");
    juce::String file = folder.getChildFile ("settings.conf").getFullPathName();
    juce::File lockFile { InterProcessFileLock::lockFileFor (file) };
    InterProcessFileLock lock;
};

TEST_F (InterProcessFileLockTest, HeldOnceNestedAndGoneWithItsFileWhenGivenUp)
{
    EXPECT_EQ (lock.enter (file, 100), InterProcessFileLock::State::held);
    EXPECT_TRUE (lockFile.existsAsFile());

    // Nested on the same thread: counted, the same answer.
    EXPECT_EQ (lock.enter (file, 100), InterProcessFileLock::State::held);
    lock.exit();
    EXPECT_TRUE (lockFile.existsAsFile());

    lock.exit();
    EXPECT_FALSE (lockFile.exists());
}

TEST_F (InterProcessFileLockTest, AnotherHolderMakesItWaitThenGiveUpOrTakeTheFileTheNameStandsForNow)
{
    // Another program's lock, as flock sees it: another opening of the file.
    const int other = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE (other, 0);
    ASSERT_EQ (::flock (other, LOCK_EX), 0);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (lock.enter (file, 100), InterProcessFileLock::State::busy);
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - start, 100.0);
    lock.exit();
    EXPECT_TRUE (lockFile.existsAsFile()) << "the other's lock file stays";

    // The other gives it up, removing its file as it does: a new one is taken.
    ASSERT_EQ (::unlink (lockFile.getFullPathName().toRawUTF8()), 0);
    ::close (other);
    EXPECT_EQ (lock.enter (file, 100), InterProcessFileLock::State::held);
    lock.exit();
}

TEST_F (InterProcessFileLockTest, SomethingElseInTheLockFilesPlaceOrNoFolderIsNeverWaitedOn)
{
    struct Case
    {
        const char* what;
        std::function<void()> make;
        InterProcessFileLock::State expected;
    };

    const Case cases[] = {
        { "a folder", [this] { lockFile.createDirectory(); }, InterProcessFileLock::State::unusable },
        { "a pipe", [this] { ::mkfifo (lockFile.getFullPathName().toRawUTF8(), 0644); }, InterProcessFileLock::State::unusable },
        { "a link", [this] { folder.getChildFile ("elsewhere").create(); folder.getChildFile ("elsewhere").createSymbolicLink (lockFile, true); },
          InterProcessFileLock::State::unusable },
        { "no folder", [this] { folder.deleteRecursively(); }, InterProcessFileLock::State::folderReadOnly },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        folder.deleteRecursively();
        folder.createDirectory();
        c.make();

        EXPECT_EQ (lock.enter (file, 2000), c.expected);
        lock.exit();
    }
}
} // namespace
