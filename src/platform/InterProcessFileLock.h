#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

/** An exclusive lock that every process of the maker's products takes before it changes a shared
    file: flock(2) on a lock file beside it (the file's name and ".lock").

    flock rather than fcntl record locks: an fcntl lock belongs to the whole process and goes
    when the process closes any descriptor of that file, wherever in the host that happens, and
    it does not keep out a second open of the file in the same process; a flock lock belongs to
    the one open descriptor and goes only when that is closed (or the process ends, so a crashed
    holder never leaves it taken). Linux carries flock over NFS as a whole-file record lock.

    The lock file is removed by its holder when the lock is given up, so the folder holds no lock
    files between changes; a process that then finds the lock file it waited on removed, or
    replaced, opens the new one and waits again.

    Where the file system refuses flock (NFS without a lock manager, some network and FUSE file
    systems: ENOLCK, ENOTSUP), an owner file takes its place (the file's name and ".lock.owner"),
    made with an exclusive create and holding the owner's process id and host name. One whose
    owner is a process of this host that is gone is stale and removed by the next taker (under
    a short-lived exclusive ".break" file of its own, so that two takers never remove a fresh one);
    one of another host is waited for.

    The threads of one process are kept apart by a mutex of the caller's, held for as long as
    this lock is: so one process holds the lock file once, and a nested enter on the same thread
    only counts. Never used on the audio thread: it waits. */
class InterProcessFileLock
{
public:
    enum class State
    {
        held,
        /** Another process held it for the whole wait. */
        busy,
        /** The lock file could not be made or used (a folder or a pipe in its place ...). */
        unusable,
        /** The folder takes no new file (it is missing, or without write access), so nothing
            can be written there by this process either: no lock is needed for what follows. */
        folderReadOnly
    };

    InterProcessFileLock() = default;
    ~InterProcessFileLock();

    /** Locks the file beside filePath, waiting at most timeoutMs. Every enter is matched by one
        exit, whatever it returned. */
    State enter (const juce::String& filePath, int timeoutMs);
    void exit();

    /** The lock file of a file. */
    static juce::String lockFileFor (const juce::String& filePath) { return filePath + ".lock"; }

    /** enter for the life of the scope. */
    class Scoped
    {
    public:
        Scoped (InterProcessFileLock& lockToTake, const juce::String& filePath, int timeoutMs)
            : lock (lockToTake), state (lockToTake.enter (filePath, timeoutMs))
        {
        }

        ~Scoped() { lock.exit(); }

        State getState() const noexcept { return state; }

        /** True when the change may go ahead: the lock is held, or nothing could be written anyway. */
        bool mayChange() const noexcept { return state == State::held || state == State::folderReadOnly; }

        Scoped (const Scoped&) = delete;
        Scoped& operator= (const Scoped&) = delete;

    private:
        InterProcessFileLock& lock;
        const State state;
    };

    /** The owner file of the portable lock that takes flock's place where it is refused. */
    static juce::String ownerFileFor (const juce::String& filePath) { return lockFileFor (filePath) + ".owner"; }

    /** The call that takes and gives up a flock lock: ::flock, or for tests one that behaves as a
        file system without flock does. Set before any lock is taken. */
    using FlockCall = int (*) (int descriptor, int operation);
    static void setFlockCall (FlockCall call) noexcept;

    /** The text an owner file of this process holds: its id and its host's name. */
    static juce::String ownerText();

private:
    State take (const juce::String& filePath, int timeoutMs);
    State takeOwnerFile (const juce::String& ownerPath, double deadline);
    void release();

    int depth = 0;
    State outerState = State::unusable;
    int descriptor = -1;
    juce::String heldPath;
    juce::String ownerPath; // the owner file held where flock is refused

    JUCE_DECLARE_NON_COPYABLE (InterProcessFileLock)
};
