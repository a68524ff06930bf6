#pragma once

// Which sanitizer the tests are built with: GCC names them with macros, clang through
// __has_feature. Some tests measure memory or limit a process's address space, which the
// sanitizers' shadow memory and quarantine make meaningless.
#if defined(__SANITIZE_ADDRESS__)
 #define FERROWIN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define FERROWIN_ADDRESS_SANITIZER 1
 #endif
#endif

#if defined(__SANITIZE_THREAD__)
 #define FERROWIN_THREAD_SANITIZER 1
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define FERROWIN_THREAD_SANITIZER 1
 #endif
#endif

#ifndef FERROWIN_ADDRESS_SANITIZER
 #define FERROWIN_ADDRESS_SANITIZER 0
#endif

#ifndef FERROWIN_THREAD_SANITIZER
 #define FERROWIN_THREAD_SANITIZER 0
#endif

#define FERROWIN_ANY_SANITIZER (FERROWIN_ADDRESS_SANITIZER || FERROWIN_THREAD_SANITIZER)

namespace testenv
{
/** Whether a signal table runs its case number `index` (counted over the whole table). Under a
    sanitizer a table runs every fourth case: the sanitizers look for memory and thread faults,
    which the same code paths show in any quarter of a table's settings and rates, and the main
    tree judges every case. */
inline bool takesCase (unsigned long index) noexcept
{
    return ! FERROWIN_ANY_SANITIZER || index % 4 == 0;
}
} // namespace testenv

// Leaves out, under the thread sanitizer, a signal table whose processors run with their refresh
// thread stopped: no thread meets another there, and the other passes run it.
#if FERROWIN_THREAD_SANITIZER
 #define FERROWIN_SKIP_SIGNAL_TABLE_UNDER_THREAD_SANITIZER() \
     GTEST_SKIP() << "A signal table: its processors run with their refresh thread stopped."
#else
 #define FERROWIN_SKIP_SIGNAL_TABLE_UNDER_THREAD_SANITIZER() (void) 0
#endif
