/*
 * Exercises the exchange between a client that wants numbered data slots and an engine that fills
 * them, first in one process under a shared callback lock, then over a message connection. A slot
 * is marked as requested, a poll or blocking request gets it answered through getData, and a
 * non-void answer lands in the cache with a changed mark that the next sendPendingRequests clears.
 * The scripted engine plays both the answering side and, in the remote tests, the client. The
 * handshake tests add a thread that holds the callback lock, so that the test thread has to wait
 * for it or be served by it.
 */
#include "core/DataInterface.h"

#include <gtest/gtest.h>

#include <deque>
#include <future>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

// Base classes are constructed in the order they are listed, so keeping the lock in a base named
// before DataInterface means it already exists when its reference is passed on. As an ordinary
// member of FakeEngine it would be constructed only after that.
struct CallbackLockHolder
{
    juce::CriticalSection callbackLock;
};

/** An engine side whose answers the test chooses; it records on which thread each answer was
    made and the commands it received. */
class FakeEngine : private CallbackLockHolder, public DataInterface
{
public:
    FakeEngine() : DataInterface (callbackLock) {}

    using CallbackLockHolder::callbackLock;

    // With no answer function set, a slot answers ten times its id, so slot 5 gives 50. The thread
    // is noted and the count raised before the answer is worked out, so the count tells of answers
    // begun, not finished.
    juce::var getData (int id) override
    {
        answeredOn = std::this_thread::get_id();
        ++answers;
        return answer != nullptr ? answer (id) : juce::var (id * 10);
    }

    void setData (int id, const juce::var& value) override { commands.emplace_back (id, value); }

    std::function<juce::var (int)> answer;
    // Atomic, as is the count below, because getData may run on the simulated audio thread while
    // the test thread reads them.
    std::atomic<std::thread::id> answeredOn {};
    std::atomic<int> answers { 0 };
    std::vector<std::pair<int, juce::var>> commands;
};

/** Stands in for the host's audio thread inside a block: holds the callback lock from
    construction and, after each 1 ms "chunk", serves a waiting requester when asked to, until
    done() or a time limit. */
class AudioThreadInsideBlock
{
public:
    // Returns only once the new thread holds the callback lock. Otherwise a test could poll first,
    // find the lock free and serve itself, and the handshake would not be exercised. The engine is
    // captured by reference and must outlive this object.
    AudioThreadInsideBlock (FakeEngine& engine, bool serves, std::function<bool()> done)
    {
        std::promise<void> holding;
        auto held = holding.get_future();

        // The promise can only be moved, so it goes into the closure by an init-capture, and the
        // lambda must be mutable because set_value changes it.
        thread = std::thread ([&engine, serves, done, holding = std::move (holding)]() mutable {
            const juce::ScopedLock sl (engine.callbackLock);
            holding.set_value();
            // Bounds the hold, so that a condition that never comes true ends in a failed
            // expectation rather than a test that hangs.
            const auto limit = Clock::now() + std::chrono::seconds (5);

            while (! done() && Clock::now() < limit)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (1));

                // Called with the callback lock still held, as from inside an audio block. The
                // condition is looked at again before the next chunk, so the lock is released soon
                // after the awaited answer.
                if (serves)
                    engine.serveWaitingRequests();
            }
        });

        held.wait();
    }

    // Destroying a std::thread that is still joinable ends the program, and the thread still uses
    // the engine, so it is waited for here.
    ~AudioThreadInsideBlock() { join(); }

    void join()
    {
        if (thread.joinable())
            thread.join();
    }

    // Meaningful only before join: a joined thread reports the id that stands for no thread.
    std::thread::id getId() const { return thread.get_id(); }

private:
    std::thread thread;
};

// Collects the slots in ascending order, so that tests can compare the result with a plain list,
// which also proves that no other slot is marked.
std::vector<int> changedSlots (const DataInterface& data)
{
    std::vector<int> slots;

    for (int id = 0; id < DataInterface::slotCount; ++id)
        if (data.hasDataChanged (id))
            slots.push_back (id);

    return slots;
}

//==============================================================================
TEST (DataInterfaceLocal, RequestDataStoresFreshAnswersAndKeepsTheCacheOnVoid)
{
    FakeEngine engine;
    bool curvePending = true;
    engine.answer = [&] (int id) { return id == learnGridCurveData && curvePending ? juce::var (juce::Array<juce::var> { 1.0, 2.0 }) : juce::var(); };

    ASSERT_TRUE (engine.requestData (learnGridCurveData));
    EXPECT_TRUE (engine.hasDataChanged (learnGridCurveData));

    // Clears the mark left by the first request. Without this the later check that nothing is
    // marked would fail even though no fresh curve had come.
    engine.sendPendingRequests();
    curvePending = false;

    // No fresh curve: the previous one stays and nothing is marked.
    EXPECT_FALSE (engine.requestData (learnGridCurveData));
    EXPECT_FALSE (engine.hasDataChanged (learnGridCurveData));
    std::vector<double> curve;
    ASSERT_TRUE (engine.getDataDoubles (learnGridCurveData, curve));
    EXPECT_EQ (curve, (std::vector<double> { 1.0, 2.0 }));
    EXPECT_FALSE (engine.getDataDoubles (outputPeakData, curve)) << "a void slot is no array";
}

TEST (DataInterfaceLocal, IdsOutsideTheSlotsChangeNothing)
{
    FakeEngine engine;
    // Answers any id with a value, so a request that slipped past the range check would show up in
    // the cache and in the answer count.
    engine.answer = [] (int) { return juce::var (1.0); };

    for (int id : { -1, 15, 1000 })
    {
        EXPECT_FALSE (engine.requestData (id)) << id;
        engine.markRequested (id);
        EXPECT_FALSE (engine.isRequested (id));
        EXPECT_TRUE (engine.getCachedData (id).isVoid());
    }

    EXPECT_EQ (engine.answers, 0);
    EXPECT_TRUE (changedSlots (engine).empty());
}

TEST (DataInterfaceLocal, PollWhileTheAudioThreadIsIdleServesOnTheCallingThread)
{
    FakeEngine engine;
    engine.answer = [] (int id) { return id == 2 ? juce::var() : juce::var (id + 0.5); };

    for (int id : { 0, 1, 2 })
        engine.markRequested (id);

    EXPECT_TRUE (engine.pollMessages());
    EXPECT_EQ (engine.answeredOn.load(), std::this_thread::get_id());
    EXPECT_EQ (changedSlots (engine), (std::vector<int> { 0, 1 })) << "a void answer marks nothing";
    EXPECT_EQ ((double) engine.getCachedData (1), 1.5);

    for (int id : { 0, 1, 2 })
        EXPECT_FALSE (engine.isRequested (id)) << "served requests end, void or not";

    // A blocking request of another client since the last refresh is cleared with the rest.
    engine.requestData (5);
    EXPECT_TRUE (engine.sendPendingRequests());
    EXPECT_TRUE (changedSlots (engine).empty());

    // The earlier requests have already raised the count, so the check is that it stays the same,
    // not that it is zero.
    const int before = engine.answers;
    EXPECT_TRUE (engine.pollMessages());
    EXPECT_EQ (engine.answers, before) << "nothing requested, nothing asked";
}

TEST (DataInterfaceLocal, MarkingASlotClearsItsChangedBit)
{
    FakeEngine engine;
    engine.requestData (4);
    engine.requestData (6);
    // Both slots carry a changed mark from their blocking requests; asking again for 4 withdraws
    // only its own, leaving 6.
    engine.markRequested (4);

    EXPECT_EQ (changedSlots (engine), (std::vector<int> { 6 }));
    EXPECT_TRUE (engine.isRequested (4));
}

TEST (DataInterfaceLocal, CommandsRunUnderTheCallbackLock)
{
    struct Probe : FakeEngine
    {
        void setData (int id, const juce::var& value) override
        {
            // The lock is tried from another thread because a juce::CriticalSection is re-entrant:
            // the thread that holds it would succeed in taking it again. Waiting for the result
            // keeps the command running, and so the lock in place, while the other thread tries.
            lockHeldHere = ! std::async (std::launch::async, [this] {
                                 const juce::ScopedTryLock other (callbackLock);
                                 return other.isLocked();
                             }).get();
            FakeEngine::setData (id, value);
        }

        bool lockHeldHere = false;
    } engine;

    engine.sendControl (learningCommand, true);

    EXPECT_TRUE (engine.lockHeldHere);
    ASSERT_EQ (engine.commands.size(), 1u);
    EXPECT_EQ (engine.commands[0].first, learningCommand);
    EXPECT_TRUE ((bool) engine.commands[0].second);
}

//==============================================================================
TEST (DataInterfaceHandshake, AudioThreadServesAWaitingRequesterAfterItsChunk)
{
    FakeEngine engine;
    // A generous wait, so that a slow machine does not push the requester into serving itself,
    // which would fail the thread check below.
    engine.acknowledgeTimeoutMs = 5000;
    AudioThreadInsideBlock audio (engine, true, [&] { return engine.answers > 0; });

    engine.markRequested (displaySpectrumData);
    const auto start = Clock::now();
    EXPECT_TRUE (engine.pollMessages());
    const auto waited = Clock::now() - start;

    EXPECT_EQ (engine.answeredOn.load(), audio.getId());
    EXPECT_TRUE (engine.hasDataChanged (displaySpectrumData));
    EXPECT_EQ ((int) engine.getCachedData (displaySpectrumData), 50);
    EXPECT_LT (waited, std::chrono::milliseconds (900)) << "served without waiting for the block to end";
}

TEST (DataInterfaceHandshake, RequesterServesItselfWhenTheAudioThreadDoesNotAcknowledge)
{
    FakeEngine engine;
    const auto blockEnd = Clock::now() + std::chrono::milliseconds (60);
    // This thread holds the lock for about 60 ms and never serves. The requester has to give up on
    // an acknowledgement and take the lock itself, which it can get only after the block has
    // ended; hence the time check at the end.
    AudioThreadInsideBlock audio (engine, false, [&] { return Clock::now() >= blockEnd; });

    engine.markRequested (outputPeakData);
    EXPECT_TRUE (engine.pollMessages());

    EXPECT_EQ (engine.answeredOn.load(), std::this_thread::get_id());
    EXPECT_TRUE (engine.hasDataChanged (outputPeakData));
    EXPECT_GE (Clock::now(), blockEnd);
}

TEST (DataInterfaceHandshake, LateSignalsOfATimedOutRoundAreNotTakenAsTheNextAnswer)
{
    FakeEngine engine;
    std::atomic<int> answerMs { 1300 };
    std::atomic<int> served { 0 };
    engine.answer = [&] (int id) {
        std::this_thread::sleep_for (std::chrono::milliseconds (answerMs.load()));
        // Raised after the sleep, so unlike the engine's own count it tells of finished answers.
        ++served;
        return juce::var (id);
    };

    // Round 1: the audio thread acknowledges but serves for longer than the requester waits; the
    // requester falls back to the lock and the audio thread's "served" arrives after that.
    {
        // Leaving this scope joins the thread, so the late signal of round 1 has certainly been
        // given before round 2 begins.
        AudioThreadInsideBlock audio (engine, true, [&] { return served >= 1; });
        engine.markRequested (0);
        EXPECT_TRUE (engine.pollMessages());
    }

    // Round 2: acknowledged at once, served only after 200 ms. The requester must wait for this
    // round's own "served".
    answerMs = 200;
    engine.acknowledgeTimeoutMs = 5000;
    AudioThreadInsideBlock audio (engine, true, [&] { return served >= 2; });
    engine.markRequested (1);
    EXPECT_TRUE (engine.pollMessages());

    // The deciding check: a requester that took the old signal for its own would return while the
    // 200 ms answer was still being made, and slot 1 would have no mark yet.
    EXPECT_TRUE (engine.hasDataChanged (1)) << "returned before the audio thread had served the request";
    EXPECT_EQ (engine.answeredOn.load(), audio.getId());
}

//==============================================================================
/** A connection straight to an engine side's message handler, with queued replies and a number
    of sends to refuse. */
class LoopbackConnection : public RemoteConnection
{
public:
    explicit LoopbackConnection (DataInterface* engineSide) : engine (engineSide) {}

    // The handler turns code and payload into the reply in place, so it gets copies and the sent
    // record keeps the original message. The reply is queued before this returns, so the next
    // receive finds it. A refused send counts as an attempt but is not recorded.
    bool send (int32_t code, const juce::var& payload) override
    {
        ++attempts;

        if (refusals != 0)
        {
            if (refusals > 0)
                --refusals;
            return false;
        }

        sent.emplace_back (code, payload);
        auto replyCode = code;
        auto reply = payload;

        if (engine != nullptr && engine->handleRemoteMessage (replyCode, reply))
            incoming.emplace_back (replyCode, reply);

        return true;
    }

    bool receive (int32_t& code, juce::var& payload) override
    {
        if (incoming.empty())
            return false;

        std::tie (code, payload) = incoming.front();
        incoming.pop_front();
        return true;
    }

    // Not owned. Null stands for a far side that accepts messages and never replies.
    DataInterface* engine;
    int refusals = 0; // negative: refuse every send
    int attempts = 0;
    std::vector<std::pair<int32_t, juce::var>> sent;
    std::deque<std::pair<int32_t, juce::var>> incoming;
};

std::vector<int> idsOf (const juce::var& payload)
{
    std::vector<int> ids;

    if (auto* array = payload.getArray())
        for (const auto& id : *array)
            ids.push_back ((int) id);

    return ids;
}

TEST (DataInterfaceRemote, RequestDataTravelsAsReq0AndTheRep0FillsTheCache)
{
    FakeEngine engine;
    engine.answer = [] (int id) { return juce::var (juce::String ("answer ") + juce::String (id)); };
    FakeEngine client;
    LoopbackConnection connection (&engine);
    client.setRemoteConnection (&connection);

    client.markRequested (2);
    ASSERT_TRUE (client.requestData (learnedSpectrumData));

    ASSERT_EQ (connection.sent.size(), 1u);
    EXPECT_EQ (connection.sent[0].first, (int32_t) requestMessage);
    EXPECT_EQ (idsOf (connection.sent[0].second), (std::vector<int> { 2, 7 })) << "every requested slot, ascending";
    EXPECT_EQ (client.getCachedData (learnedSpectrumData).toString(), "answer 7");
    EXPECT_EQ (client.getCachedData (2).toString(), "answer 2");
    EXPECT_EQ (changedSlots (client), (std::vector<int> { 2, 7 }));
    EXPECT_EQ (client.answers, 0) << "the client side never answers itself";
    EXPECT_FALSE (client.isRequested (7));

    // Unlike in local mode, where polling with nothing requested still succeeds, the result here
    // tells whether a message was taken from the connection.
    EXPECT_FALSE (client.pollMessages()) << "nothing more arrived";
}

TEST (DataInterfaceRemote, SendPendingRequestsSendsNothingWhenNothingIsRequested)
{
    FakeEngine client;
    LoopbackConnection connection (nullptr);
    client.setRemoteConnection (&connection);

    EXPECT_TRUE (client.sendPendingRequests());
    EXPECT_EQ (connection.attempts, 0);

    client.markRequested (9);
    connection.refusals = 1;
    EXPECT_FALSE (client.sendPendingRequests());
    EXPECT_TRUE (client.isRequested (9)) << "stays requested until a reply comes";
}

TEST (DataInterfaceRemote, RepliesNamingNoRequestedSlotAreIgnored)
{
    FakeEngine client;
    LoopbackConnection connection (nullptr);
    client.setRemoteConnection (&connection);
    client.markRequested (3);
    client.markRequested (4);

    // Read as id and value in turn: 99 and -1 are no slots, the text "3" is no id, 5 was not
    // requested, 4 gets a void value, 3 gets 33.0, and the last 4 has no value. Had the text been
    // taken as slot 3, the cache would hold 3.0 instead of 33.0.
    const juce::Array<juce::var> pairs { 99, 1.0, -1, 2.0, "3", 3.0, 5, 5.0, 4, juce::var(), 3, 33.0, 4 };
    connection.incoming.emplace_back ((int32_t) replyMessage, pairs);

    EXPECT_TRUE (client.pollMessages());
    EXPECT_EQ (changedSlots (client), (std::vector<int> { 3 }));
    EXPECT_EQ ((double) client.getCachedData (3), 33.0);
    EXPECT_FALSE (client.isRequested (4)) << "a void value ends the request without a mark";
    EXPECT_TRUE (client.getCachedData (5).isVoid()) << "slot 5 was not requested";

    connection.incoming.emplace_back (12345, juce::var());
    EXPECT_TRUE (client.pollMessages()) << "any message counts as one";
}

TEST (DataInterfaceRemote, EngineSideAnswersReq0AndCarriesOutCtr0)
{
    FakeEngine engine;
    engine.answer = [] (int id) { return id == 5 ? juce::var() : juce::var (id * 100); };

    int32_t code = requestMessage;
    // The text entry is skipped, while slot 5 is answered although its value is void, so the reply
    // holds two pairs: 3, 300, 5, void. The requester needs the void pair to end its request.
    juce::var payload (juce::Array<juce::var> { 3, "text", 5 });
    ASSERT_TRUE (engine.handleRemoteMessage (code, payload));
    EXPECT_EQ (code, (int32_t) replyMessage);
    ASSERT_NE (payload.getArray(), nullptr);
    ASSERT_EQ (payload.size(), 4);
    EXPECT_EQ ((int) payload[0], 3);
    EXPECT_EQ ((int) payload[1], 300);
    EXPECT_EQ ((int) payload[2], 5);
    EXPECT_TRUE (payload[3].isVoid());

    // In turn: a command without a value, an id given as text, a surplus element, a command that
    // is no array, a request that is no array, and a well-formed command payload under a code that
    // is neither message.
    const struct
    {
        int32_t code;
        juce::var payload;
    } refused[] = {
        { controlMessage, juce::Array<juce::var> { 6 } },
        { controlMessage, juce::Array<juce::var> { juce::var ("1"), true } },
        { controlMessage, juce::Array<juce::var> { 1, true, 2 } },
        { controlMessage, juce::var (1) },
        { requestMessage, juce::var ("3") },
        { 0x41424344, juce::Array<juce::var> { 1, true } },
    };

    for (const auto& message : refused)
    {
        int32_t c = message.code;
        juce::var p = message.payload;
        EXPECT_FALSE (engine.handleRemoteMessage (c, p)) << juce::JSON::toString (message.payload);
        EXPECT_EQ (c, message.code);

        // Copies of an array var share one array, so an equal pointer shows that the payload was
        // not replaced. The other payloads are compared with their type, since a plain comparison
        // could take the text "3" and the number 3 as equal.
        if (message.payload.isArray())
            EXPECT_EQ (p.getArray(), message.payload.getArray()) << "left untouched";
        else
            EXPECT_TRUE (p.equalsWithSameType (message.payload)) << "left untouched";
    }

    EXPECT_TRUE (engine.commands.empty());

    code = controlMessage;
    payload = juce::Array<juce::var> { 1, true };
    ASSERT_TRUE (engine.handleRemoteMessage (code, payload));
    EXPECT_EQ (code, (int32_t) controlHandledMessage);
    EXPECT_TRUE (payload.isVoid());
    ASSERT_EQ (engine.commands.size(), 1u);
    EXPECT_EQ (engine.commands[0].first, learningCommand);
    EXPECT_TRUE ((bool) engine.commands[0].second);
}

TEST (DataInterfaceRemote, SendControlRetriesRefusalsAndGivesUpAfterAHundred)
{
    FakeEngine engine;
    FakeEngine client;
    LoopbackConnection connection (&engine);
    client.setRemoteConnection (&connection);

    // Three sends are refused and the fourth goes through, which makes four attempts but only one
    // command at the engine.
    connection.refusals = 3;
    client.sendControl (resetOutputPeakCommand, {});
    EXPECT_EQ (connection.attempts, 4);
    ASSERT_EQ (engine.commands.size(), 1u);
    EXPECT_EQ (engine.commands[0].first, resetOutputPeakCommand);

    connection.refusals = -1;
    connection.attempts = 0;
    client.sendControl (newDualMonoSeedCommand, {});
    EXPECT_EQ (connection.attempts, 100);
    EXPECT_EQ (engine.commands.size(), 1u) << "dropped";

    // Without a connection the client is its own engine side again, so the command reaches its own
    // setData.
    client.setRemoteConnection (nullptr);
    client.sendControl (learningCommand, false);
    ASSERT_EQ (client.commands.size(), 1u) << "back in local mode";
}

TEST (DataInterfaceRemote, RequestDataGivesUpWhenNoReplyComes)
{
    FakeEngine client;
    LoopbackConnection connection (nullptr);
    client.setRemoteConnection (&connection);

    EXPECT_FALSE (client.requestData (0));
    EXPECT_TRUE (client.isRequested (0)) << "listed again by later requests";
    // No send is refused here, so the count shows that the request itself is repeated while the
    // reply is awaited.
    EXPECT_GE (connection.attempts, 100);
}

//==============================================================================
TEST (VersionToNumber, WeighsEachDottedPartAThousandTimesLess)
{
    // For example, 1.3.8 is 1 + 3/1000 + 8/1000000 = 1.003008. A part that is no number counts as
    // zero but keeps its place, so 1.x.5 gives 1.000005, and "nan" must not turn the whole result
    // into a not-a-number value.
    const struct
    {
        const char* text;
        double number;
    } cases[] = {
        { "1.3.8", 1.003008 },
        { "1.3.0", 1.003 },
        { "1.2.10", 1.00201 },
        { "", 0.0 },
        { "2", 2.0 },
        { "1.x.5", 1.000005 },
        { "nan.1", 0.001 },
    };

    // Compared with a tolerance because most of these decimal fractions have no exact binary form.
    for (const auto& c : cases)
        EXPECT_NEAR (versionToNumber (c.text), c.number, 1e-12) << c.text;

    EXPECT_GT (versionToNumber ("1.3.0"), versionToNumber ("1.2.99"));
}
} // namespace
