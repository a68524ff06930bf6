/*
 * Tries a lock between processes on real files in a temporary folder, first through flock and then
 * through the owner file that stands in where flock is refused. The base fixture gives each test
 * its own folder, the path to protect and the path of its lock file; the derived one swaps the
 * flock call for a failing one while the test lives. Each enter is matched by one exit, also where
 * the answer was busy, unusable or folderReadOnly.
 */
#include "platform/InterProcessFileLock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
class InterProcessFileLockTest : public ::testing::Test
{
protected:
    InterProcessFileLockTest() { folder.createDirectory(); }
    ~InterProcessFileLockTest() override { folder.deleteRecursively(); }

    // The members build on each other in declaration order: folder, then file inside it, then
    // lockFile from file. createTempFile only picks a name, so the constructor body still has to
    // create the folder.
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

    // Taken before enter, so that the check below proves the full 100 ms were waited before giving
    // up.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (lock.enter (file, 100), InterProcessFileLock::State::busy);
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - start, 100.0);
    lock.exit();
    EXPECT_TRUE (lockFile.existsAsFile()) << "the other's lock file stays";

    // The other gives it up, removing its file as it does: a new one is taken.
    ASSERT_EQ (::unlink (lockFile.getFullPathName().toRawUTF8()), 0);
    ::close (other);
    // The name was removed while the old file was still locked, so enter has to create a new file
    // under it.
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
        // The case before left a folder, a pipe or a link at the lock file's path, or no folder at
        // all, so each one starts from an empty folder.
        folder.deleteRecursively();
        folder.createDirectory();
        c.make();

        EXPECT_EQ (lock.enter (file, 2000), c.expected);
        lock.exit();
    }
}
} // namespace

namespace
{
/** A file system without flock, as NFS without a lock manager answers. */
int refuseFlock (int, int)
{
    errno = ENOLCK;
    return -1;
}

class PortableLockTest : public InterProcessFileLockTest
{
protected:
    // The replacement is set through a static function and outlasts this object, so the destructor
    // passes nullptr to keep it from later tests.
    PortableLockTest() { InterProcessFileLock::setFlockCall (refuseFlock); }
    ~PortableLockTest() override { InterProcessFileLock::setFlockCall (nullptr); }

    juce::File ownerFile { InterProcessFileLock::ownerFileFor (file) };
};

TEST_F (PortableLockTest, WhereFlockIsRefusedAnOwnerFileHoldsTheLock)
{
    ASSERT_EQ (lock.enter (file, 100), InterProcessFileLock::State::held);
    EXPECT_EQ (ownerFile.loadFileAsString(), InterProcessFileLock::ownerText());

    // Another taker (another process, as far as the file shows) waits and gives up.
    InterProcessFileLock other;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    // Both locks live in this process, so the owner file names a running process of this host and
    // cannot be taken over.
    EXPECT_EQ (other.enter (file, 100), InterProcessFileLock::State::busy);
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - start, 100.0);
    other.exit();
    EXPECT_TRUE (ownerFile.existsAsFile()) << "a waiter removed the holder's file";

    lock.exit();
    EXPECT_FALSE (ownerFile.exists());
    EXPECT_EQ (other.enter (file, 100), InterProcessFileLock::State::held);
    other.exit();
}

TEST_F (PortableLockTest, AnOwnerFileIsTakenOverOnlyWhenItsOwnerIsGone)
{
    // A process id that no process has now: a child that has ended and been reaped.
    const auto ended = ::fork();

    // The child leaves through _exit, so it runs none of the test program's exit handlers and
    // flushes none of its copied output buffers.
    if (ended == 0)
        ::_exit (0);

    ASSERT_GT (ended, 0);
    int status = 0;
    // Until it is reaped, an ended child keeps its process id and would still look like an
    // existing process.
    ASSERT_EQ (::waitpid (ended, &status, 0), ended);

    const auto host = juce::SystemStats::getComputerName();
    const auto parent = juce::String ((juce::int64) ::getppid());

    struct Case
    {
        const char* what;
        juce::String owner;
        InterProcessFileLock::State expected;
    };

    // The owner text is a process id, a space, the host name and a line feed. The ended id counts
    // as gone only beside this host's name; with another host the same number gives busy.
    const Case cases[] = {
        { "a process of this host that has ended", juce::String ((juce::int64) ended) + " " + host + "\n", InterProcessFileLock::State::held },
        { "a process of this host that runs", parent + " " + host + "\n", InterProcessFileLock::State::busy },
        { "a process of another host", juce::String ((juce::int64) ended) + " elsewhere.invalid\n", InterProcessFileLock::State::busy },
        { "a file being written (empty, new)", {}, InterProcessFileLock::State::busy },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (ownerFile.replaceWithText (c.owner, false, false, "\n"));

        EXPECT_EQ (lock.enter (file, 100), c.expected);
        lock.exit();

        // A taken-over file is the taker's until it gives it up; another's stays as it was.
        if (c.expected == InterProcessFileLock::State::busy)
            EXPECT_EQ (ownerFile.loadFileAsString(), c.owner);
        else
            EXPECT_FALSE (ownerFile.exists());

        EXPECT_FALSE (juce::File (ownerFile.getFullPathName() + ".break").exists());
        ownerFile.deleteFile();
    }
}
} // namespace
