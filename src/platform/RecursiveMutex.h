#pragma once

#include <pthread.h>

/** A recursive mutex with priority inheritance: a low-priority thread holding it is raised to the
    priority of the highest thread waiting for it, so the audio thread never waits behind a thread
    the scheduler has parked. Every lock of the plug-in is one of these. */
class RecursiveMutex
{
public:
    RecursiveMutex() noexcept
    {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init (&attributes);
        pthread_mutexattr_settype (&attributes, PTHREAD_MUTEX_RECURSIVE);
        // Where the system refuses priority inheritance the mutex still works, without it.
        pthread_mutexattr_setprotocol (&attributes, PTHREAD_PRIO_INHERIT);
        if (pthread_mutex_init (&mutex, &attributes) != 0)
        {
            pthread_mutexattr_setprotocol (&attributes, PTHREAD_PRIO_NONE);
            pthread_mutex_init (&mutex, &attributes);
        }
        pthread_mutexattr_destroy (&attributes);
    }

    ~RecursiveMutex() { pthread_mutex_destroy (&mutex); }

    RecursiveMutex (const RecursiveMutex&) = delete;
    RecursiveMutex& operator= (const RecursiveMutex&) = delete;

    void lock() noexcept { pthread_mutex_lock (&mutex); }
    bool tryLock() noexcept { return pthread_mutex_trylock (&mutex) == 0; }
    void unlock() noexcept { pthread_mutex_unlock (&mutex); }

    // The std::lock_guard / std::unique_lock spelling, so the standard wrappers work too.
    bool try_lock() noexcept { return tryLock(); }

    /** Holds the mutex for the life of the scope. */
    class ScopedLock
    {
    public:
        explicit ScopedLock (RecursiveMutex& m) noexcept : mutex (m) { mutex.lock(); }
        ~ScopedLock() { mutex.unlock(); }

        ScopedLock (const ScopedLock&) = delete;
        ScopedLock& operator= (const ScopedLock&) = delete;

    private:
        RecursiveMutex& mutex;
    };

    /** Takes the mutex only if it is free at once; ask isLocked() before touching guarded data. */
    class ScopedTryLock
    {
    public:
        explicit ScopedTryLock (RecursiveMutex& m) noexcept : mutex (m), locked (m.tryLock()) {}

        /** Waits for the mutex where mayWait, else only tries it. */
        ScopedTryLock (RecursiveMutex& m, bool mayWait) noexcept : mutex (m), locked (mayWait ? (m.lock(), true) : m.tryLock()) {}

        ~ScopedTryLock()
        {
            if (locked)
                mutex.unlock();
        }

        ScopedTryLock (const ScopedTryLock&) = delete;
        ScopedTryLock& operator= (const ScopedTryLock&) = delete;

        bool isLocked() const noexcept { return locked; }

    private:
        RecursiveMutex& mutex;
        const bool locked;
    };

private:
    pthread_mutex_t mutex;
};
