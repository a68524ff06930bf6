/*
 * Checks how a processor connects to REAPER: through a VST3 host context, through a VST2 host
 * callback, and through a table of functions looked up by name. The tests put a faked host behind
 * a TestProcessor, call it as a host would, and then read the counters, cursor and names kept in
 * fakeReaper. Those fakes are shared by the whole program, so the fixture resets them before a
 * test's body runs, and a test sets track or take names before it asks for a sync. The last test
 * needs no REAPER and covers the numbered vendor requests about parameters.
 */
#include "FakeReaper.h"
#include "FreshSettingsTest.h"
#include "TestProcessor.h"
#include "core/ProductSettings.h"
#include "core/SarnivoAudioPlayHead.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using namespace ProductParams;

/** A host play head with a fixed tempo. */
class FixedTempoPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        // Only the tempo is filled in, so a reader that gets 123.0 back must have asked this play
        // head.
        PositionInfo info;
        info.setBpm (123.0);
        return info;
    }
};

class ReaperExtensionsTest : public FreshSettingsTest
{
protected:
    ReaperExtensionsTest()
    {
        fakeReaper::reset();
    }

    // Declared before the context, which keeps its address. Both outlive the processors, which are
    // locals of the test bodies, so a processor can still release its reference when it is
    // destroyed.
    FakeReaperApplication reaper;
    FakeHostContext reaperContext { &reaper };
};

//==============================================================================
TEST_F (ReaperExtensionsTest, OutsideReaperTheExtensionStaysAbsent)
{
    TestProcessor processor;
    // A context that exists but offers no application: a non-null context alone must not bring up
    // the extension.
    FakeHostContext otherHost (nullptr);

    processor.setVST3HostContext (nullptr);
    processor.setVST3HostContext (&otherHost);
    processor.handleVstHostCallbackAvailable ([] (juce::int32, juce::int32, juce::pointer_sized_int, void*, float) -> juce::pointer_sized_int {
        ADD_FAILURE() << "the host is not REAPER: its callback is never asked";
        return 0;
    });

    EXPECT_EQ (processor.getReaperExtension(), nullptr);

    FixedTempoPlayHead host;
    processor.setPlayHead (&host);
    auto* playHead = processor.getPlayHead();
    ASSERT_NE (playHead, nullptr);
    EXPECT_FALSE (playHead->canControlTransport());
    playHead->transportPlay (true);
    playHead->transportRecord (true);
    playHead->transportRewind();
    // The cast is to a reference, so a play head of another type throws and fails the test instead
    // of giving a null pointer to call through.
    dynamic_cast<SarnivoAudioProcessor::SarnivoAudioPlayHead&> (*playHead).setTransportPosition (3.0);
    EXPECT_EQ (fakeReaper::playCalls + fakeReaper::recordCalls + fakeReaper::goStartCalls, 0);
    // The cursor still at -1.0 shows that the 3.0 asked for above never reached the fake.
    EXPECT_EQ (fakeReaper::cursor, -1.0);

    fakeReaper::trackName = "Bass";
    processor.syncInstanceNameFromHost();
    EXPECT_EQ (processor.getInstanceName(), "Ferrowin (1)");
}

TEST_F (ReaperExtensionsTest, InsideReaperTheInstanceTakesItsTrackNameOnce)
{
    {
        // The inner scope destroys the processor before the last check, which needs the count
        // after its release: 1 at the start, 2 while the extension lives, 1 again.
        TestProcessor processor;
        processor.setVST3HostContext (&reaperContext);
        ASSERT_NE (processor.getReaperExtension(), nullptr);
        EXPECT_EQ (reaper.references, 2) << "the extension holds one reference";

        processor.setVST3HostContext (&reaperContext);
        EXPECT_EQ (reaper.references, 2) << "a second hand-over keeps the first extension";

        fakeReaper::trackName = "Bass";
        processor.syncInstanceNameFromHost();
        EXPECT_EQ (processor.getInstanceName(), "Ferrowin \"Bass\" (1)");
        EXPECT_FALSE (processor.isInstanceNameAutomatic());

        fakeReaper::trackName = "Drums";
        processor.syncInstanceNameFromHost();
        EXPECT_EQ (processor.getInstanceName(), "Ferrowin \"Bass\" (1)");
    }

    EXPECT_EQ (reaper.references, 1) << "released with the processor";
}

TEST_F (ReaperExtensionsTest, TheTakeNameComesBeforeTheTrackAndATypedNameStays)
{
    // Several processors are alive in this test, yet each expected name ends in (1), as the quoted
    // parts differ.
    TestProcessor onTake, typed;
    onTake.setVST3HostContext (&reaperContext);
    typed.setVST3HostContext (&reaperContext);

    fakeReaper::trackName = "Bass";
    fakeReaper::hasTake = true;
    fakeReaper::takeName = "Lead Take";
    onTake.syncInstanceNameFromHost();
    EXPECT_EQ (onTake.getInstanceName(), "Ferrowin \"Lead Take\" (1)");

    // Both a take and a track name are on offer here, so an unchanged "My EQ" shows that the sync
    // left the typed name alone.
    typed.setInstanceName ("My EQ", false);
    typed.syncInstanceNameFromHost();
    EXPECT_EQ (typed.getInstanceName(), "My EQ");

    // An empty take name falls back to the track.
    TestProcessor emptyTake;
    emptyTake.setVST3HostContext (&reaperContext);
    fakeReaper::takeName.clear();
    emptyTake.syncInstanceNameFromHost();
    EXPECT_EQ (emptyTake.getInstanceName(), "Ferrowin \"Bass\" (1)");

    // A name cut off inside a character (hosts copy names into fixed buffers): the broken
    // character shows as a replacement character and the stored name stays well-formed.
    TestProcessor cutOff;
    cutOff.setVST3HostContext (&reaperContext);
    // The byte c3 opens a two-byte UTF-8 character whose second byte is missing; ef bf bd below is
    // U+FFFD in UTF-8.
    fakeReaper::takeName = "Caf\xc3";
    cutOff.syncInstanceNameFromHost();
    EXPECT_EQ (cutOff.getInstanceName(), juce::String (juce::CharPointer_UTF8 ("Ferrowin \"Caf\xef\xbf\xbd\" (1)")));
}

TEST_F (ReaperExtensionsTest, PlayHeadForwardsPositionsAndDrivesReapersTransport)
{
    TestProcessor processor;
    processor.setVST3HostContext (&reaperContext);

    FixedTempoPlayHead host;
    processor.setPlayHead (&host);
    auto* published = processor.getPlayHead();
    ASSERT_NE (published, nullptr);
    ASSERT_NE (published, &host);

    const auto position = published->getPosition();
    ASSERT_TRUE (position.hasValue());
    EXPECT_EQ (position->getBpm(), juce::makeOptional (123.0));

    EXPECT_TRUE (published->canControlTransport());
    // Each call with true or false must land in a counter of its own: play, stop, record and
    // record stop each end at 1.
    published->transportPlay (true);
    published->transportPlay (false);
    published->transportRecord (true);
    published->transportRecord (false);
    published->transportRewind();
    dynamic_cast<SarnivoAudioProcessor::SarnivoAudioPlayHead&> (*published).setTransportPosition (12.5);

    EXPECT_EQ (fakeReaper::playCalls, 1);
    EXPECT_EQ (fakeReaper::stopCalls, 1);
    EXPECT_EQ (fakeReaper::recordCalls, 1);
    EXPECT_EQ (fakeReaper::recordStopCalls, 1);
    EXPECT_EQ (fakeReaper::goStartCalls, 1);
    EXPECT_EQ (fakeReaper::cursor, 12.5);
    EXPECT_TRUE (fakeReaper::cursorMovedView && fakeReaper::cursorSeeked);

    // The framework's players hand over and take back their play head around every block: the
    // published play head stays the same object and answers nothing without a host.
    processor.setPlayHead (nullptr);
    EXPECT_EQ (processor.getPlayHead(), published);
    EXPECT_FALSE (published->getPosition().hasValue());

    // Handing the published play head back as the host would make getPosition() call itself
    // without end if it were taken as the source.
    processor.setPlayHead (published);
    EXPECT_FALSE (published->getPosition().hasValue()) << "never forwards to itself";
}

TEST_F (ReaperExtensionsTest, HandingOverThePlayHeadOnTheAudioThreadAllocatesNothing)
{
    TestProcessor processor;
    FixedTempoPlayHead host;
    // Handed over once before counting starts, so that whatever the first hand-over sets up is not
    // counted.
    processor.setPlayHead (&host);

    // What the framework's player does around every block.
    testenv::ScopedAllocationCounter counter;

    for (int block = 0; block < 100; ++block)
    {
        processor.setPlayHead (&host);
        processor.getPlayHead()->getPosition();
        processor.setPlayHead (nullptr);
    }

    EXPECT_EQ (counter.count(), 0u);
}

TEST_F (ReaperExtensionsTest, Vst2HostCallbackUsesReapersVendorRequests)
{
    TestProcessor processor;
    std::vector<juce::int32> indexes;

    // Stands in for the host's callback. The constants exceed the int32 range and arrive as
    // negative numbers, hence the casts to uint32 before comparing. One index looks up a function
    // by the name in ptr, the other returns the parent object chosen by value; both return a
    // pointer as an integer.
    processor.attachReaperHostCallback ([&] (juce::int32 opcode, juce::int32 index, juce::pointer_sized_int value, void* ptr, float) -> juce::pointer_sized_int {
        EXPECT_EQ ((juce::uint32) opcode, 0xdeadbeefu);
        indexes.push_back (index);

        if ((juce::uint32) index == 0xdeadf00du)
            return (juce::pointer_sized_int) fakeReaper::lookup (static_cast<const char*> (ptr));

        if ((juce::uint32) index == 0xdeadf00eu)
            return (juce::pointer_sized_int) fakeReaper::parent ((int) value);

        return 0;
    });

    ASSERT_NE (processor.getReaperExtension(), nullptr);
    EXPECT_NE (processor.getReaperExtension()->getApi ("GetTakeName"), nullptr);
    EXPECT_EQ (processor.getReaperExtension()->getApi ("NoSuchFunction"), nullptr);

    fakeReaper::trackName = "Keys";
    processor.syncInstanceNameFromHost();
    EXPECT_EQ (processor.getInstanceName(), "Ferrowin \"Keys\" (1)");
    // The name alone doesn't tell how the track was reached; the recorded index proves that the
    // parent was asked for through the callback.
    EXPECT_NE (std::find (indexes.begin(), indexes.end(), (juce::int32) 0xdeadf00eu), indexes.end());
}

TEST (ReaperApi, FunctionsReaperDoesNotKnowStayAbsent)
{
    ReaperApi api;
    api.load ([] (const char* name) -> void* {
        // The conditional binds weaker than ||, so either name leads to the lookup and any other
        // name gives null. Each pointer is loaded on its own: one missing function leaves the
        // others usable.
        return std::strcmp (name, "GetCursorPosition") == 0 || std::strcmp (name, "CSurf_GoStart") == 0 ? fakeReaper::lookup (name) : nullptr;
    });

    EXPECT_NE (api.GetCursorPosition, nullptr);
    EXPECT_NE (api.CSurf_GoStart, nullptr);
    EXPECT_EQ (api.Audio_IsRunning, nullptr);
    EXPECT_EQ (api.GetTakeName, nullptr);
    EXPECT_EQ (api.SetEditCurPos, nullptr);
}

//==============================================================================
TEST_F (ReaperExtensionsTest, VendorRequestsAboutParameters)
{
    TestProcessor processor;
    constexpr juce::pointer_sized_int handled = 0xbeef;

    EXPECT_EQ (processor.handleVstManufacturerSpecific (8, eqModelParam, nullptr, 0.0f), handled);
    EXPECT_EQ (processor.handleVstManufacturerSpecific (8, lowBandGainParam, nullptr, 0.0f), 0);
    EXPECT_EQ (processor.handleVstManufacturerSpecific (8, 1000, nullptr, 0.0f), 0) << "beyond the list: the placeholder";
    // The low 32 bits of this index are zero, so narrowing it before the range check would turn it
    // into parameter 0.
    EXPECT_EQ (processor.handleVstManufacturerSpecific (8, (juce::pointer_sized_int) 1 << 40, nullptr, 0.0f), 0);

    char buffer[256] = "4.5k";
    // The buffer goes both ways: it brings the typed text and takes back the normalised value as
    // text, here 4.5k in and 0.501417 out.
    EXPECT_EQ (processor.handleVstManufacturerSpecific (27, highBandFreqParam, buffer, 0.0f), handled);
    EXPECT_STREQ (buffer, "0.501417");

    std::strcpy (buffer, "not a frequency");
    // Text without a number still counts as handled; the emptied buffer is what tells the caller
    // that there is no value.
    EXPECT_EQ (processor.handleVstManufacturerSpecific (27, highBandFreqParam, buffer, 0.0f), handled);
    EXPECT_STREQ (buffer, "");

    std::strcpy (buffer, "4.5k\xe2\x82");
    EXPECT_EQ (processor.handleVstManufacturerSpecific (27, highBandFreqParam, buffer, 0.0f), handled);
    EXPECT_STREQ (buffer, "0.501417") << "a cut-off character after the number is ignored like any other";

    // With no buffer there is nothing to convert, yet the request is still answered as handled,
    // unlike the unknown request 5 below.
    EXPECT_EQ (processor.handleVstManufacturerSpecific (27, highBandFreqParam, nullptr, 0.0f), handled);
    EXPECT_EQ (processor.handleVstManufacturerSpecific (5, highBandFreqParam, buffer, 0.0f), 0);
}
} // namespace
