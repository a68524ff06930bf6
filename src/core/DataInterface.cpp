/*
 * Moves engine data and commands between clients and a processor, either directly under the
 * callback lock or as messages over a RemoteConnection. A slot's request state goes to 1 when a
 * client wants it and is swapped back to 0 by whoever answers, so one request is answered once;
 * the answer lands in the cache and sets the slot's changed bit. A local poll that finds the
 * callback lock taken runs a round with the audio thread instead, using a flag, two events and
 * separate capture storage. Locks nest in the order callback lock, capturedAnswersLock,
 * messageMutex.
 */
#include "core/DataInterface.h"

#include "core/NumberText.h"
#include "core/ProcessRegistries.h"
#include "core/SarnivoAudioProcessor.h"

#include <algorithm>
#include <thread>

namespace
{
// With a sleep of one millisecond between attempts, a full retry loop lasts at least about 100 ms.
constexpr int remoteAttempts = 100;

uint32_t bitOf (int id) noexcept
{
    // One bit per slot, so id 3 gives 8; the 32-bit masks limit ids to 0 to 31.
    return 1u << (unsigned) id;
}

void sleepOneMillisecond()
{
    std::this_thread::sleep_for (std::chrono::milliseconds (1));
}
} // namespace

DataInterface::DataInterface (const juce::CriticalSection& lock)
    : callbackLock (lock)
{
    // Before C++20 a default-constructed std::atomic has no defined value, so the states are set
    // here.
    for (auto& state : requestStates)
        state = 0;
}

DataInterface::~DataInterface() = default;

void DataInterface::setRemoteConnection (RemoteConnection* connection)
{
    remoteConnection = connection;
}

juce::String DataInterface::getNamedValueName (int index) const
{
    return juce::isPositiveAndBelow (index, (int) namedValues.size()) ? namedValues[(size_t) index] : juce::String();
}

juce::String DataInterface::namedValueToText (float value) const
{
    return juce::String ((double) value);
}

bool DataInterface::textToNamedValue (const juce::String& text, float& value) const
{
    value = (float) text.getDoubleValue();
    return true;
}

//==============================================================================
bool DataInterface::requestData (int id)
{
    if (! isValidId (id))
        return false;

    if (isRemote())
        return requestDataRemotely (id);

    const juce::ScopedLock sl (callbackLock);
    const auto value = getData (id);

    // A void answer leaves the slot's cached value and changed bit as they were.
    if (value.isVoid())
        return false;

    storeAnswer (id, value);
    return true;
}

void DataInterface::markRequested (int id)
{
    if (! isValidId (id))
        return;

    // The bit is cleared before the request is raised; the other way round, an answer arriving in
    // between would lose its changed mark.
    changedBits.fetch_and (~bitOf (id));
    requestStates[(size_t) id].exchange (1);
}

bool DataInterface::sendPendingRequests()
{
    // This happens in local mode too, so changed slots have to be read before this call.
    changedBits = 0;
    auto* connection = remoteConnection.load();

    if (connection == nullptr)
        return true;

    juce::Array<juce::var> ids;

    // A slot stays listed until its reply arrives, so an unanswered request goes out again with
    // the next send.
    for (int id = 0; id < slotCount; ++id)
        if (requestStates[(size_t) id].load() != 0)
            ids.add (id);

    if (ids.isEmpty())
        return true;

    return connection->send (requestMessage, ids);
}

bool DataInterface::pollMessages()
{
    if (isRemote())
        return pollMessagesRemotely();

    // With nothing requested, the poll ends without touching the callback lock.
    const bool anyRequested = std::any_of (requestStates.begin(), requestStates.end(), [] (const auto& state) { return state.load() == 1; });

    if (! anyRequested)
        return true;

    {
        const juce::ScopedTryLock tryLock (callbackLock);

        if (tryLock.isLocked())
        {
            serveRequests();
            return true;
        }
    }

    // The audio thread is inside a block: it serves us at the end of its current chunk.
    const RecursiveMutex::ScopedLock round (waitingRoundLock);

    // Signals left over from an earlier round whose wait timed out must not answer this one.
    acknowledged.reset();
    served.reset();
    // The flag goes up after both resets; raised earlier, it could let the audio thread signal
    // first and the reset wipe that signal.
    requesterWaiting = true;

    const bool acknowledgedInTime = acknowledged.wait (acknowledgeTimeoutMs);
    // After a timeout this withdraws the round, so a later block does not serve a client that has
    // stopped waiting.
    requesterWaiting.exchange (false);

    if (acknowledgedInTime && served.wait (serviceTimeoutMs))
    {
        storeCapturedAnswers();
        return true;
    }

    // Whatever the audio thread captured before it let go of the lock is taken too.
    const juce::ScopedLock sl (callbackLock);
    // Captured slots already have their request state back at 0, so serveRequests would pass over
    // them; their answers have to be collected here.
    storeCapturedAnswers();
    serveRequests();
    return true;
}

void DataInterface::serveWaitingRequests()
{
    // Taking the flag serves each round once.
    if (! requesterWaiting.exchange (false))
        return;

    // Signalled before the capturing starts, so the client moves from its short wait to the longer
    // one.
    acknowledged.signal();

    // Never contended here: the client holds the lock only between rounds, and a product's
    // preparation only while no block runs.
    const RecursiveMutex::ScopedTryLock capturing (capturedAnswersLock);

    if (capturing.isLocked())
    {
        for (int id = 0; id < slotCount; ++id)
        {
            int32_t expected = 1;

            // The request is claimed first and captured only if that succeeds. A void answer uses
            // up the request without setting a bit.
            if (requestStates[(size_t) id].compare_exchange_strong (expected, 0) && captureData (id))
                capturedBits.fetch_or (bitOf (id));
        }
    }

    // Signalled even when the try-lock failed; the requests then stay at 1 for a later poll.
    served.signal();
}

bool DataInterface::captureData (int id)
{
    capturedValues[(size_t) id] = getData (id);
    return ! capturedValues[(size_t) id].isVoid();
}

juce::var DataInterface::buildCapturedData (int id)
{
    // Moving leaves the stored var void, so the next capture has no old value to free on the audio
    // thread.
    return std::move (capturedValues[(size_t) id]);
}

void DataInterface::storeCapturedAnswers()
{
    const RecursiveMutex::ScopedLock building (capturedAnswersLock);
    // Read and cleared in one step, so a captured answer is cached once.
    const uint32_t captured = capturedBits.exchange (0);

    for (int id = 0; id < slotCount; ++id)
        if ((captured & bitOf (id)) != 0)
            if (const auto value = buildCapturedData (id); ! value.isVoid())
                storeAnswer (id, value);
}

void DataInterface::sendControl (int id, const juce::var& value)
{
    if (isRemote())
    {
        sendControlRemotely (id, value);
        return;
    }

    // The lock keeps the command from landing in the middle of a block.
    const juce::ScopedLock sl (callbackLock);
    setData (id, value);
}

//==============================================================================
juce::var DataInterface::getCachedData (int id) const
{
    if (! isValidId (id))
        return {};

    const RecursiveMutex::ScopedLock sl (messageMutex);
    return cache[(size_t) id];
}

bool DataInterface::hasDataChanged (int id) const noexcept
{
    return isValidId (id) && (changedBits.load() & bitOf (id)) != 0;
}

bool DataInterface::isRequested (int id) const noexcept
{
    return isValidId (id) && requestStates[(size_t) id].load() != 0;
}

bool DataInterface::getDataDoubles (int id, std::vector<double>& out) const
{
    const auto value = getCachedData (id);
    const auto* array = value.getArray();

    if (array == nullptr)
        return false;

    out.clear();
    out.reserve ((size_t) array->size());

    for (const auto& element : *array)
        out.push_back ((double) element);

    return true;
}

//==============================================================================
void DataInterface::serveRequests()
{
    for (int id = 0; id < slotCount; ++id)
    {
        int32_t expected = 1;

        // Claiming before getData means that a request raised while the answer is being made
        // survives for the next round.
        if (! requestStates[(size_t) id].compare_exchange_strong (expected, 0))
            continue;

        const auto value = getData (id);

        if (! value.isVoid())
            storeAnswer (id, value);
    }
}

void DataInterface::storeAnswer (int id, const juce::var& value)
{
    const RecursiveMutex::ScopedLock sl (messageMutex);
    // The value is stored before its bit is set, so a client that sees the bit finds the new
    // value.
    cache[(size_t) id] = value;
    changedBits.fetch_or (bitOf (id));
}

//==============================================================================
bool DataInterface::requestDataRemotely (int id)
{
    markRequested (id);

    bool sent = false;

    // Polling between refused sends takes in waiting messages, which may already include replies.
    for (int attempt = 0; attempt < remoteAttempts && ! sent; ++attempt)
    {
        sent = sendPendingRequests();

        if (! sent)
        {
            sleepOneMillisecond();
            pollMessages();
        }
    }

    if (! sent)
        return false;

    for (int attempt = 0; attempt < remoteAttempts; ++attempt)
    {
        if (pollMessages())
            return true;

        sendPendingRequests();
        sleepOneMillisecond();
    }

    return false;
}

void DataInterface::sendControlRemotely (int id, const juce::var& value)
{
    const juce::var message (juce::Array<juce::var> { id, value });

    for (int attempt = 0; attempt < remoteAttempts; ++attempt)
    {
        auto* connection = remoteConnection.load();

        // If the connection is removed during the retries, the command is dropped.
        if (connection == nullptr || connection->send (controlMessage, message))
            return;

        sleepOneMillisecond();
        pollMessages();
    }
}

bool DataInterface::pollMessagesRemotely()
{
    auto* connection = remoteConnection.load();

    if (connection == nullptr)
        return false;

    int32_t code = 0;
    juce::var payload;

    if (! connection->receive (code, payload))
        return false;

    if (code == replyMessage)
    {
        // storeAnswer takes this mutex again below, which works because it is recursive.
        const RecursiveMutex::ScopedLock sl (messageMutex);
        const auto* pairs = payload.getArray();

        if (pairs != nullptr && pairs->size() > 1)
        {
            // Steps through id/value pairs; in a list of five elements the last has no partner and
            // is ignored.
            for (int k = 0; k + 1 < pairs->size(); k += 2)
            {
                const auto& idValue = pairs->getReference (k);

                // The reply comes from outside the process: an id that names no slot is ignored.
                if (! idValue.isInt() || ! isValidId ((int) idValue))
                    continue;

                const int id = idValue;
                int32_t expected = 1;

                // A value for a slot that is not requested, or a second one for the same slot, is
                // dropped.
                if (requestStates[(size_t) id].compare_exchange_strong (expected, 0))
                    if (const auto& value = pairs->getReference (k + 1); ! value.isVoid())
                        storeAnswer (id, value);
            }
        }
    }

    return true;
}

bool DataInterface::handleRemoteMessage (int32_t& code, juce::var& payload)
{
    if (code == requestMessage)
    {
        const auto* ids = payload.getArray();

        if (ids == nullptr)
            return false;

        juce::Array<juce::var> reply;
        reply.ensureStorageAllocated (ids->size() * 2);

        {
            // One lock spans the whole list, so no block runs between two answers of a reply.
            const juce::ScopedLock sl (callbackLock);

            for (const auto& id : *ids)
            {
                if (! id.isInt())
                    continue;

                reply.add (id);
                reply.add (getData ((int) id));
            }
        }

        // ids points into payload, so the payload is replaced only after the loop has finished
        // with it.
        code = replyMessage;
        payload = std::move (reply);
        return true;
    }

    if (code == controlMessage)
    {
        const auto* command = payload.getArray();

        // The shape is checked before anything is changed, which keeps a rejected message
        // untouched.
        if (command == nullptr || command->size() != 2 || ! command->getReference (0).isInt())
            return false;

        {
            const juce::ScopedLock sl (callbackLock);
            setData ((int) command->getReference (0), command->getReference (1));
        }

        code = controlHandledMessage;
        payload = juce::var();
        return true;
    }

    return false;
}

//==============================================================================
void broadcastControlToInstances (const juce::var& value)
{
    // Held while sendControl takes a local processor's callback lock, so waiting for the registry
    // with a callback lock held could deadlock.
    const RecursiveMutex::ScopedLock sl (registryLock);

    for (auto* processor : instanceRegistry)
        if (processor->isReadyForOtherInstances())
            processor->sendControl (learningCommand, value);
}

double versionToNumber (const juce::String& version)
{
    juce::StringArray tokens;
    tokens.addTokens (version, ".", "\"");

    double number = 0.0;
    double scale = 1.0;

    for (const auto& token : tokens)
    {
        double tokenValue = 0.0;
        NumberText::readLeadingDouble (token, tokenValue);
        // Parts must stay below 1000 for versions to order correctly: "1.1000" gives 1 + 1000 *
        // 0.001 = 2, the same as "2.0".
        number += tokenValue * scale;
        scale *= 0.001;
    }

    return number;
}
