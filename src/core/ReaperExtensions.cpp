/*
 * Connects the plug-in to REAPER through either the VST2 host callback or the VST3 host interface.
 * The constructor used picks the static lookup function that getApi calls, and loadApiOnce passes
 * getApi to ReaperApi::load to fill one table shared by the process. Readers check
 * isReaperApiLoaded first, then test the single pointer they need, since a loaded table can still
 * hold nulls.
 */
#include "core/ReaperExtensions.h"

#include "platform/RecursiveMutex.h"

#include <atomic>

const Steinberg::TUID reaperHostApplicationIid = INLINE_UID (0x79655E36, 0x77EE4267, 0xA573FEF7, 0x4912C27C);

namespace
{
// REAPER's VST2 vendor requests: the API lookup and the parent object of the plug-in.
constexpr juce::int32 reaperOpcode = (juce::int32) 0xdeadbeefu;
constexpr juce::int32 getApiIndex = (juce::int32) 0xdeadf00du;
constexpr juce::int32 getParentIndex = (juce::int32) 0xdeadf00eu;

ReaperApi processWideApi;
std::atomic<bool> reaperApiLoaded { false };
RecursiveMutex reaperApiLoadLock;

template <typename Function>
void lookUp (Function& function, const std::function<void*(const char*)>& lookup, const char* name)
{
    // The cast takes its type from the table member and nothing checks it, so each member's
    // declaration must match REAPER's signature exactly.
    function = reinterpret_cast<Function> (lookup (name));
}
} // namespace

void ReaperApi::load (const std::function<void*(const char*)>& lookup)
{
    lookUp (GetCursorPosition, lookup, "GetCursorPosition");
    lookUp (Audio_IsRunning, lookup, "Audio_IsRunning");
    lookUp (GetTakeName, lookup, "GetTakeName");
    lookUp (GetSetMediaTrackInfo_String, lookup, "GetSetMediaTrackInfo_String");
    lookUp (OnPlayButton, lookup, "OnPlayButton");
    lookUp (OnStopButton, lookup, "OnStopButton");
    lookUp (CSurf_OnRecord, lookup, "CSurf_OnRecord");
    lookUp (CSurf_OnStop, lookup, "CSurf_OnStop");
    lookUp (CSurf_GoStart, lookup, "CSurf_GoStart");
    lookUp (SetEditCurPos, lookup, "SetEditCurPos");
}

const ReaperApi& reaperApi() noexcept
{
    return processWideApi;
}

bool isReaperApiLoaded() noexcept
{
    return reaperApiLoaded.load();
}

//==============================================================================
ReaperExtensions::ReaperExtensions (HostCallback callback)
    : hostCallback (std::move (callback)), lookup (&ReaperExtensions::getApiViaHostCallback)
{
}

ReaperExtensions::ReaperExtensions (IReaperHostApplication* application)
    : hostApplication (application), lookup (&ReaperExtensions::getApiViaHostApplication)
{
}

ReaperExtensions::~ReaperExtensions()
{
    // Gives back the reference taken over in the constructor, which adds none of its own.
    if (hostApplication != nullptr)
        hostApplication->release();
}

IReaperHostApplication* ReaperExtensions::queryHostApplication (Steinberg::FUnknown* hostContext)
{
    if (hostContext == nullptr)
        return nullptr;

    void* found = nullptr;

    // A successful queryInterface has already added a reference; it passes to the caller, normally
    // on to the constructor.
    if (hostContext->queryInterface (reaperHostApplicationIid, &found) != Steinberg::kResultOk)
        return nullptr;

    return static_cast<IReaperHostApplication*> (found);
}

void* ReaperExtensions::getApiViaHostCallback (const ReaperExtensions& extension, const char* name)
{
    // Calling an empty std::function would throw, so it is tested first.
    if (extension.hostCallback == nullptr)
        return nullptr;

    // The callback returns a pointer-sized integer, which here carries the function's address. The
    // const_cast only satisfies its untyped pointer parameter.
    return reinterpret_cast<void*> (extension.hostCallback (reaperOpcode, getApiIndex, 0, const_cast<char*> (name), 0.0f));
}

void* ReaperExtensions::getApiViaHostApplication (const ReaperExtensions& extension, const char* name)
{
    return extension.hostApplication != nullptr ? extension.hostApplication->getReaperApi (name) : nullptr;
}

void* ReaperExtensions::getParent (int kind) const
{
    if (hostApplication != nullptr)
        return hostApplication->getReaperParent ((Steinberg::uint32) kind);

    // Here kind travels in the value argument, so kind 1 asks for the track with a null pointer
    // argument.
    if (hostCallback != nullptr)
        return reinterpret_cast<void*> (hostCallback (reaperOpcode, getParentIndex, (juce::pointer_sized_int) kind, nullptr, 0.0f));

    return nullptr;
}

void ReaperExtensions::loadApiOnce() const
{
    if (reaperApiLoaded.load())
        return;

    // Two first instances may both get past the test above; the second waits here and then finds
    // the flag set.
    const RecursiveMutex::ScopedLock sl (reaperApiLoadLock);

    if (reaperApiLoaded.load())
        return;

    processWideApi.load ([this] (const char* name) { return getApi (name); });
    // Set only after the table is complete, so a thread that reads true also sees every pointer
    // written before it. It is set even when some lookups gave null, so those are not tried again.
    reaperApiLoaded = true;
}
