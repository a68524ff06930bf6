/*
 * Answers a plug-in's calls into REAPER from plain inline variables, so that a test can set what
 * the host reports and read back what it was asked to do. The host context passes an interface
 * query on to the application object, which gives out functions by name and the track or take by
 * kind; those functions read and write the shared variables. The variables outlive a single test,
 * so a test that relies on them has to start with reset.
 */
#pragma once

#include "core/ReaperExtensions.h"

#include <cstring>
#include <map>
#include <string>

/** A stand-in for REAPER: its API functions, the objects that host the plug-in, and the calls
    made to it. The API table is filled once per process, so every test file of the process hands
    over these same functions (inline: one definition for the whole program) and sets only the
    state behind them. */
namespace fakeReaper
{
inline std::string trackName;
inline std::string takeName;
inline bool hasTake = false;
// Only the addresses of these two ints matter: they serve as the opaque track and take pointers,
// which the functions below compare and do not read.
inline int trackObject = 0;
inline int takeObject = 0;

inline int playCalls = 0, stopCalls = 0, recordCalls = 0, recordStopCalls = 0, goStartCalls = 0;
// Stays at -1 until SetEditCurPos is called. GetCursorPosition does not read it and answers 0.
inline double cursor = -1.0;
inline bool audioRunning = true;
inline bool cursorMovedView = false, cursorSeeked = false;

inline void reset()
{
    trackName.clear();
    takeName.clear();
    hasTake = false;
    playCalls = stopCalls = recordCalls = recordStopCalls = goStartCalls = 0;
    cursor = -1.0;
    cursorMovedView = cursorSeeked = false;
    audioRunning = true;
}

inline double GetCursorPosition() { return 0.0; }
inline int Audio_IsRunning() { return audioRunning ? 1 : 0; }
inline const char* GetTakeName (void* take) { return take == &takeObject ? takeName.c_str() : nullptr; }

// Answers only a read of the fake track's name. Another object, another key or a write gives false
// and leaves the buffer as it was.
inline bool GetSetMediaTrackInfo_String (void* track, const char* parameterName, char* buffer, bool set)
{
    if (track != &trackObject || std::strcmp (parameterName, "P_NAME") != 0 || set)
        return false;

    // strncpy fills 2047 bytes, with zeros after a shorter name, so the caller's buffer must hold
    // at least that many.
    std::strncpy (buffer, trackName.c_str(), 2047);
    return true;
}

inline void OnPlayButton() { ++playCalls; }
inline void OnStopButton() { ++stopCalls; }
inline void CSurf_OnRecord() { ++recordCalls; }
inline void CSurf_OnStop() { ++recordStopCalls; }
inline void CSurf_GoStart() { ++goStartCalls; }

inline void SetEditCurPos (double time, bool moveView, bool seekPlay)
{
    cursor = time;
    cursorMovedView = moveView;
    cursorSeeked = seekPlay;
}

// A name missing from the table gives null, so a fake function added above is found only once it
// is listed here under its exact name.
inline void* lookup (const char* name)
{
    static const std::map<std::string, void*> functions {
        { "GetCursorPosition", (void*) &GetCursorPosition },
        { "Audio_IsRunning", (void*) &Audio_IsRunning },
        { "GetTakeName", (void*) &GetTakeName },
        { "GetSetMediaTrackInfo_String", (void*) &GetSetMediaTrackInfo_String },
        { "OnPlayButton", (void*) &OnPlayButton },
        { "OnStopButton", (void*) &OnStopButton },
        { "CSurf_OnRecord", (void*) &CSurf_OnRecord },
        { "CSurf_OnStop", (void*) &CSurf_OnStop },
        { "CSurf_GoStart", (void*) &CSurf_GoStart },
        { "SetEditCurPos", (void*) &SetEditCurPos },
    };

    const auto found = functions.find (name);
    return found != functions.end() ? found->second : nullptr;
}

// Kind 1 gives the track in any state, kind 2 the take only while hasTake is true, and other kinds
// null.
inline void* parent (int kind)
{
    if (kind == 1)
        return &trackObject;

    return kind == 2 && hasTake ? &takeObject : nullptr;
}
} // namespace fakeReaper

// An array parameter decays to a pointer, so the length has to come from the type: sizeof (a)
// would be the size of a pointer.
inline bool sameIid (const Steinberg::TUID a, const Steinberg::TUID b)
{
    return std::memcmp (a, b, sizeof (Steinberg::TUID)) == 0;
}

/** REAPER's VST3 host interface, counting its references. */
class FakeReaperApplication : public IReaperHostApplication
{
public:
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override
    {
        if (sameIid (iid, reaperHostApplicationIid))
        {
            // The pointer given out carries a reference of its own, which the caller has to
            // release.
            addRef();
            *object = this;
            return Steinberg::kResultOk;
        }

        *object = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return (Steinberg::uint32) ++references; }
    // Reaching zero deletes nothing: whoever made the object keeps it, and references can still be
    // read afterwards.
    Steinberg::uint32 PLUGIN_API release() override { return (Steinberg::uint32) --references; }

    void* PLUGIN_API getReaperApi (Steinberg::CStringA name) override { return fakeReaper::lookup (name); }
    void* PLUGIN_API getReaperParent (Steinberg::uint32 kind) override { return fakeReaper::parent ((int) kind); }
    void* PLUGIN_API reaperExtended (Steinberg::uint32, void*, void*, void*) override { return nullptr; }

    int references = 1;
};

/** The host context a VST3 wrapper hands over: REAPER's answers its interface, others do not. */
class FakeHostContext : public Steinberg::FUnknown
{
public:
    explicit FakeHostContext (FakeReaperApplication* reaperApplication) : reaper (reaperApplication) {}

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override
    {
        // A successful query raises the application's count, not the context's, whose own count is
        // a constant 1.
        if (reaper != nullptr)
            return reaper->queryInterface (iid, object);

        *object = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    // Not owned, so it must outlive the context; null makes this the context of another host.
    FakeReaperApplication* reaper;
};
