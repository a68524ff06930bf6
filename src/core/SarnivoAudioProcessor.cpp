/*
 * Sets up the host's view of the plug-in and keeps the instance's ties to the host and to its
 * sibling instances. Construction turns the parameter manager's list into host parameters in host
 * order, then names and registers the instance. Instance names and the registry share
 * registryLock, which is recursive because the naming code takes it again while it is held. The
 * VST3 and VST2 routes to REAPER meet in installReaperExtension, and the extension kept there
 * later supplies take or track names and enables transport control.
 */
#include "core/SarnivoAudioProcessor.h"

#include "core/NumberText.h"
#include "core/ProcessRegistries.h"
#include "core/ProductIdentity.h"
#include "core/SarnivoAudioPlayHead.h"
#include "core/SarnivoAudioProcessorParameter.h"
#include "core/SafeXml.h"

#include <cstring>
#include <limits>

namespace
{
constexpr int highestInstanceNumber = 999;

// REAPER's parent kinds and the size of its track-name buffer.
constexpr int reaperTrack = 1;
constexpr int reaperTake = 2;
constexpr size_t reaperNameBufferSize = 2048;

// REAPER's vendor requests and the answer that marks one as handled.
constexpr juce::int32 reaperHasStepsRequest = 8;
constexpr juce::int32 reaperTextToValueRequest = 27;
constexpr juce::pointer_sized_int reaperHandled = 0xbeef;
constexpr size_t reaperTextBufferSize = 256;

// Counts ASCII digits only; an empty text has 0 as its last character and so gives false.
bool endsInDigit (const juce::String& text)
{
    const auto last = text.getLastCharacter();
    return last >= '0' && last <= '9';
}
} // namespace

SarnivoAudioProcessor::SarnivoAudioProcessor (std::unique_ptr<ParamManager> paramManager,
                                              const BusesProperties& buses,
                                              const std::vector<int32_t>& hostIndexRemap)
    : juce::AudioProcessor (buses),
      DataInterface (getCallbackLock()),
      paramController (std::move (paramManager), juce::String (productDisplayName) + ".conf"),
      playHeadWrapper (std::make_unique<SarnivoAudioPlayHead> (*this))
{
    // Must come before the loop below, which asks the controller whether a remap is active and
    // what each position stands for.
    if (! hostIndexRemap.empty())
        paramController.setHostIndexRemap (hostIndexRemap);

    const auto& manager = paramController.getParamManager();
    const int count = manager.getParameterCount();
    const bool remapped = paramController.isHostIndexRemapActive();

    // Indexed by host position, not by parameter index.
    hostParameters.assign ((size_t) count, nullptr);

    for (int position = 0; position < count; ++position)
    {
        // With an active remap of 2, 0, 1, position 0 gets an adaptor for parameter 2 and position
        // 1 one for parameter 0.
        const int index = remapped ? paramController.getParamIndexForHost (position) : position;
        auto* adaptor = new SarnivoAudioProcessorParameter (*this, index);
        // The framework takes ownership here, and the order of these calls is the order in which
        // the host numbers the parameters.
        addParameter (adaptor);
        hostParameters[(size_t) position] = adaptor;

        if ((manager.getParameter (index).getFlags() & Parameter::hostBypass) != 0)
            bypassHostParameter = adaptor;
    }

    // Walks parameter indexes rather than host positions, so the list comes out ascending even
    // under a remap.
    for (int index = 0; index < count; ++index)
        if ((manager.getParameter (index).getFlags() & Parameter::priority) != 0)
            priorityParameterIndices.push_back (index);

    juce::String value;

    // A missing or empty setting is written out as "no" and the flag keeps its initial false;
    // otherwise only the exact text "yes" turns it on.
    if (! paramController.getSetting ("rendering", "always_highest_quality", {}, value) || value.isEmpty())
        paramController.storeDefaultSetting ("rendering", "always_highest_quality", "no");
    else
        alwaysHighestQuality = (value == "yes");

    // Kept for the maker's other plug-in formats; nothing here reads them.
    for (const char* key : { "AAX_stepped_force_old_behavior", "AAX_useLegacyPluginID" })
        if (! paramController.getSetting ("on_load", key, {}, value))
            paramController.storeDefaultSetting ("on_load", key, "0");

    // Named and registered under one hold, so that no other instance takes the same name between.
    const RecursiveMutex::ScopedLock sl (registryLock);
    // An empty name asks for a generated one: the first instance becomes "Ferrowin (1)", and a
    // second beside it "Ferrowin (2)".
    setInstanceName ({}, true);
    instanceRegistry.insert (this);
}

SarnivoAudioProcessor::~SarnivoAudioProcessor()
{
    leaveInstanceRegistry();

    // The atomic pointer owns the extension. It is emptied before the delete, so
    // getReaperExtension already answers nullptr while the object goes.
    delete reaperExtension.exchange (nullptr);

    // Calls the framework's version by name, because the override here would publish the wrapper
    // again. The framework has to let go of the wrapper before it is destroyed.
    juce::AudioProcessor::setPlayHead (nullptr);
    playHeadWrapper.reset();
}

juce::AudioProcessorParameter* SarnivoAudioProcessor::getBypassParameter() const
{
    return bypassHostParameter;
}

void SarnivoAudioProcessor::leaveInstanceRegistry()
{
    const RecursiveMutex::ScopedLock sl (registryLock);
    readyForOtherInstances = false;

    // Only the call that really removed the last entry releases the shared objects; a repeated
    // call erases nothing and stops there. The lock is still held, so no new instance can register
    // between the test and the release.
    if (instanceRegistry.erase (this) != 0 && instanceRegistry.empty())
        releaseProcessWideObjects();
}

//==============================================================================
bool SarnivoAudioProcessor::isNameTakenByAnother (const juce::String& name) const
{
    // The caller holds registryLock, which guards both the registry and the names read from the
    // other instances.
    for (const auto* other : instanceRegistry)
        if (other != this && other->instanceName == name)
            return true;

    return false;
}

void SarnivoAudioProcessor::setInstanceName (const juce::String& name, bool automatic)
{
    // The fallback at the end calls this method again with the lock held, once at most, since the
    // automatic branch does not recurse.
    const RecursiveMutex::ScopedLock sl (registryLock);

    if (automatic)
    {
        const auto base = name.isEmpty() ? juce::String (productDisplayName) : name;

        for (int number = 1; number <= highestInstanceNumber; ++number)
        {
            const auto candidate = base + " (" + juce::String (number) + ")";

            if (! isNameTakenByAnother (candidate))
            {
                instanceName = candidate;
                // Only a name built from the product name stays automatic. One numbered from a
                // given text counts as chosen, which stops syncInstanceNameFromHost from replacing
                // it later.
                instanceNameIsAutomatic = name.isEmpty();
                return;
            }
        }

        // All numbers up to the limit are taken, so the old name and its flag stay.
        return;
    }

    if (! isNameTakenByAnother (name))
    {
        instanceName = name;
        instanceNameIsAutomatic = false;
        return;
    }

    // A taken "Vocal 2" becomes "Vocal" with the first free number.
    if (name.isNotEmpty() && endsInDigit (name) && name.containsChar (' '))
        setInstanceName (name.substring (0, name.lastIndexOfChar (' ')), true);
}

juce::String SarnivoAudioProcessor::getInstanceName() const
{
    // The name is copied out under the lock, so the caller's text does not change when another
    // thread renames the instance.
    const RecursiveMutex::ScopedLock sl (registryLock);
    return instanceName;
}

bool SarnivoAudioProcessor::isInstanceNameAutomatic() const
{
    const RecursiveMutex::ScopedLock sl (registryLock);
    return instanceNameIsAutomatic;
}

juce::String SarnivoAudioProcessor::readNameFromReaper (const ReaperExtensions& extension) const
{
    const auto& api = reaperApi();

    // A take's name wins; without a take, or with a null or empty take name, the track is asked
    // instead.
    if (api.GetTakeName != nullptr)
        if (auto* take = extension.getParent (reaperTake))
            if (const char* takeName = api.GetTakeName (take); takeName != nullptr && *takeName != 0)
                return SafeXml::withWellFormedUtf8 (juce::String::fromUTF8 (takeName));

    if (api.GetSetMediaTrackInfo_String != nullptr)
    {
        if (auto* track = extension.getParent (reaperTrack))
        {
            // Zero-filled, and read back with a bounded length, so the text ends within the buffer
            // even if no terminator was written. The false in the call below asks for the name
            // rather than setting it.
            char buffer[reaperNameBufferSize] = {};

            if (api.GetSetMediaTrackInfo_String (track, "P_NAME", buffer, false))
                return SafeXml::withWellFormedUtf8 (SafeXml::textOfBytes (buffer, strnlen (buffer, sizeof (buffer))));
        }
    }

    return {};
}

void SarnivoAudioProcessor::syncInstanceNameFromHost()
{
    auto* extension = reaperExtension.load();

    if (extension == nullptr || ! isInstanceNameAutomatic())
        return;

    // REAPER is asked without registryLock held, so other instances do not wait on the host; that
    // is why the flag is tested again further down.
    const auto hostName = readNameFromReaper (*extension);

    // The name stays automatic here, so a later call can try again once the take or track has a
    // name.
    if (hostName.isEmpty())
        return;

    // A track called Bass gives Ferrowin "Bass" (1). Since that text is not empty, setInstanceName
    // clears the automatic flag, and later calls return early.
    const RecursiveMutex::ScopedLock sl (registryLock);

    // A name typed meanwhile stays.
    if (instanceNameIsAutomatic)
        setInstanceName (juce::String (productDisplayName) + " \"" + hostName + "\"", true);
}

//==============================================================================
void SarnivoAudioProcessor::setPlayHead (juce::AudioPlayHead* hostPlayHead)
{
    // Storing the wrapper as its own host play head would make getPosition call itself without
    // end.
    if (hostPlayHead == playHeadWrapper.get())
        return;

    playHeadWrapper->setHostPlayHead (hostPlayHead);
    juce::AudioProcessor::setPlayHead (playHeadWrapper.get());
}

//==============================================================================
void SarnivoAudioProcessor::setVST3HostContext (Steinberg::FUnknown* hostContext)
{
    if (auto* application = ReaperExtensions::queryHostApplication (hostContext))
        installReaperExtension (std::make_unique<ReaperExtensions> (application));
}

void SarnivoAudioProcessor::handleVstHostCallbackAvailable (std::function<VstHostCallbackType>&& callback)
{
    if (juce::PluginHostType().isReaper())
        attachReaperHostCallback (std::move (callback));
}

void SarnivoAudioProcessor::attachReaperHostCallback (ReaperExtensions::HostCallback callback)
{
    if (callback != nullptr)
        installReaperExtension (std::make_unique<ReaperExtensions> (std::move (callback)));
}

void SarnivoAudioProcessor::installReaperExtension (std::unique_ptr<ReaperExtensions> extension)
{
    // The function table has to be loaded before the test below can look at it.
    extension->loadApiOnce();

    // Without this function the host is not a REAPER we can talk to.
    if (reaperApi().GetCursorPosition == nullptr)
        return;

    // A second hand-over keeps the first extension: other threads may be using it.
    ReaperExtensions* none = nullptr;

    // On success the atomic pointer takes over ownership, hence the release; the destructor
    // deletes the object. On failure the unique_ptr still owns the newcomer and frees it on
    // return.
    if (reaperExtension.compare_exchange_strong (none, extension.get()))
        extension.release();
}

juce::pointer_sized_int SarnivoAudioProcessor::handleVstManufacturerSpecific (juce::int32 index, juce::pointer_sized_int value, void* ptr, float)
{
    // A value outside the range of int is passed on as -1 instead of being cut down: on a 64-bit
    // build 4294967296 would otherwise turn into parameter 0.
    const bool indexFits = value >= 0 && value <= std::numeric_limits<int>::max();
    const auto& parameter = paramController.getParamManager().getParameter (indexFits ? (int) value : -1);

    if (index == reaperHasStepsRequest)
        return parameter.getNumSteps() > 0 ? reaperHandled : 0;

    if (index != reaperTextToValueRequest)
        return 0;

    if (auto* buffer = static_cast<char*> (ptr))
    {
        // The same buffer carries question and answer, so the text is copied out before anything
        // is written. At most 255 bytes are read, and the caller must provide room for 256.
        const auto text = SafeXml::withWellFormedUtf8 (
            SafeXml::textOfBytes (buffer, strnlen (buffer, reaperTextBufferSize - 1)));
        float normalised = 0.0f;
        juce::String answer;

        if (parameter.textToNormalised (text, normalised))
            answer = NumberText::formatFixed (normalised, 6);

        // A normalised value of 0.5 goes back as "0.500000". Text that cannot be converted leaves
        // an empty string, and the request still counts as handled.
        answer.copyToUTF8 (buffer, reaperTextBufferSize);
    }

    return reaperHandled;
}

void SarnivoAudioProcessor::leaveNoticeForNextEditor (NoticeForNextEditor notice)
{
    const std::lock_guard<std::mutex> lock (noticesForNextEditorLock);
    noticesForNextEditor.push_back (std::move (notice));
}

SarnivoAudioProcessor::NoticeForNextEditor SarnivoAudioProcessor::takeNoticeForNextEditor()
{
    const std::lock_guard<std::mutex> lock (noticesForNextEditorLock);

    if (noticesForNextEditor.empty())
        return {};

    // Moved out before the erase destroys its slot. Taking from the front while new notices join
    // at the back hands them out oldest first, one per call.
    auto notice = std::move (noticesForNextEditor.front());
    noticesForNextEditor.erase (noticesForNextEditor.begin());
    return notice;
}
