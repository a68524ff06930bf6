#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <pluginterfaces/base/funknown.h>

#include <functional>

/** REAPER's VST3 host interface, declared as REAPER publishes it: after the three FUnknown
    operations, the API function lookup by name, the object that hosts the plug-in (1 its track,
    2 its take) and an extension call. REAPER answers it through its IHostApplication. */
class IReaperHostApplication : public Steinberg::FUnknown
{
public:
    virtual void* PLUGIN_API getReaperApi (Steinberg::CStringA funcname) = 0;
    virtual void* PLUGIN_API getReaperParent (Steinberg::uint32 whattype) = 0;
    virtual void* PLUGIN_API reaperExtended (Steinberg::uint32 call, void* parm1, void* parm2, void* parm3) = 0;
};

/** The interface id REAPER publishes for IReaperHostApplication. */
extern const Steinberg::TUID reaperHostApplicationIid;

/** The REAPER API functions the plug-in calls, looked up by name; a function REAPER does not
    provide stays null and disables only what needs it. */
struct ReaperApi
{
    double (*GetCursorPosition)() = nullptr;
    int (*Audio_IsRunning)() = nullptr;
    const char* (*GetTakeName) (void* take) = nullptr;
    bool (*GetSetMediaTrackInfo_String) (void* track, const char* parmname, char* stringNeedBig, bool setNewValue) = nullptr;
    void (*OnPlayButton)() = nullptr;
    void (*OnStopButton)() = nullptr;
    void (*CSurf_OnRecord)() = nullptr;
    void (*CSurf_OnStop)() = nullptr;
    void (*CSurf_GoStart)() = nullptr;
    void (*SetEditCurPos) (double time, bool moveview, bool seekplay) = nullptr;

    /** Fills every entry through lookup. */
    void load (const std::function<void*(const char*)>& lookup);
};

/** The process-wide table, filled once per process by the first extension and never emptied. */
const ReaperApi& reaperApi() noexcept;
bool isReaperApiLoaded() noexcept;

/** The processor's link to REAPER while it runs inside REAPER: either REAPER's VST2 host
    callback or its VST3 host interface, and the way to look REAPER's API functions up through
    it. */
class ReaperExtensions
{
public:
    using HostCallback = std::function<juce::VSTCallbackHandler::VstHostCallbackType>;

    /** Inside REAPER as a VST2 plug-in (the callback already carries the plug-in's handle). */
    explicit ReaperExtensions (HostCallback callback);

    /** Inside REAPER as a VST3 plug-in; takes over one reference to the interface and releases
        it when deleted. */
    explicit ReaperExtensions (IReaperHostApplication* hostApplication);

    ~ReaperExtensions();

    /** Asks a VST3 host context for REAPER's interface; the result holds a reference, nullptr
        outside REAPER. */
    static IReaperHostApplication* queryHostApplication (Steinberg::FUnknown* hostContext);

    /** One REAPER API function by name, nullptr when REAPER does not know it. */
    void* getApi (const char* name) const { return lookup (*this, name); }
    static void* getApiViaHostCallback (const ReaperExtensions& extension, const char* name);
    static void* getApiViaHostApplication (const ReaperExtensions& extension, const char* name);

    /** REAPER's object that hosts the plug-in: kind 1 its track, 2 its take; nullptr without. */
    void* getParent (int kind) const;

    /** Fills the process-wide API table through this extension unless it is filled already. */
    void loadApiOnce() const;

private:
    HostCallback hostCallback;
    IReaperHostApplication* hostApplication = nullptr;
    void* (*lookup) (const ReaperExtensions&, const char*) = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ReaperExtensions)
};
