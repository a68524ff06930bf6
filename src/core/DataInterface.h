#pragma once

#include "core/AudioProcessorRemoteDSP.h"
#include "platform/RecursiveMutex.h"

#include <array>
#include <atomic>
#include <vector>

/** The processor's data channel: how the editor, the learn controller and other instances read
    engine data (one cached slot per ProcessorDataId) and send engine commands
    (ProcessorCommandId), without ever touching the engine themselves.

    Local mode (no connection): getData and setData run under the processor's audio-callback lock.
    A polling client never blocks the audio thread: when the lock is taken it raises a waiting flag
    and the audio thread, after its current chunk, serves the requests itself (serveWaitingRequests);
    the client waits at most 10 ms for the acknowledgement and 1000 ms for the service before it
    takes the lock itself. On the audio thread the answers are only captured; the client turns
    them into values.

    Remote mode: requests, replies and commands travel as "req0", "rep0" and "ctr0" messages over a
    RemoteConnection; handleRemoteMessage is the engine side's half.

    A polling client, once per refresh: pollMessages; read the slots whose changed bit is set;
    markRequested for each slot wanted next time; sendPendingRequests. A blocking client calls
    requestData and, when it returns true, reads the slot. */
class DataInterface : public AudioProcessorRemoteDSP
{
public:
    static constexpr int slotCount = processorDataCount;

    /** callbackLock is the owning processor's audio-callback lock (recursive). */
    explicit DataInterface (const juce::CriticalSection& callbackLock);
    ~DataInterface() override;

    //==============================================================================
    juce::int64 getMessageSizeLimit() const override { return messageSizeLimit; }
    void setRemoteConnection (RemoteConnection* connection) override;
    int getNumNamedValues() const override { return (int) namedValues.size(); }
    juce::String getNamedValueName (int index) const override;
    float getNamedValue (int) const override { return 0.0f; }
    void setNamedValue (int, float) override {}
    bool handleRemoteMessage (int32_t& code, juce::var& payload) override;
    juce::String namedValueToText (float value) const override;
    bool textToNamedValue (const juce::String& text, float& value) const override;
    int getExtraIndex() const override { return -1; }
    int getExtraCount() const override { return 0; }
    juce::var getData (int) override { return {}; }
    void setData (int, const juce::var&) override {}

    bool isRemote() const noexcept { return remoteConnection.load() != nullptr; }

    //==============================================================================
    /** Fetches one slot now and waits for it. True when a fresh value is in the cache (local) or
        when a message arrived (remote). Ids outside 0..14 give false and change nothing. */
    bool requestData (int id);

    /** Asks for one slot at the next poll: clears its changed bit, then marks it requested. */
    void markRequested (int id);

    /** Clears every changed bit; in remote mode sends one "req0" listing the requested slots.
        False when the connection refused it. */
    bool sendPendingRequests();

    /** Local mode: serves the requested slots (see the class comment). Remote mode: takes one
        incoming message; false when there was none. */
    bool pollMessages();

    /** The audio thread's half of the local hand-over, after every processed chunk, with the
        callback lock held: when a client waits, captures the answers to its requests
        (captureData) and lets it go on, else returns at once. The client builds the answers'
        values itself (buildCapturedData), so the audio thread allocates nothing when the product
        captures without allocating. */
    void serveWaitingRequests();

    /** Carries out one command (local, under the callback lock) or sends it as "ctr0". */
    void sendControl (int id, const juce::var& value);

    //==============================================================================
    /** The cached value of a slot (void until something arrived). */
    juce::var getCachedData (int id) const;

    /** Whether a new value arrived in the slot since the last sendPendingRequests. */
    bool hasDataChanged (int id) const noexcept;

    /** Copies a cached array of numbers; false (out untouched) when the slot holds no array. */
    bool getDataDoubles (int id, std::vector<double>& out) const;

    /** Whether the slot is requested and not yet served. */
    bool isRequested (int id) const noexcept;

    /** How long a requester waits for the audio thread to acknowledge, and then to serve, before it
        takes the callback lock itself. Tests of the audio thread's side lengthen the first, so a
        loaded machine cannot turn them into tests of the fallback. */
    int acknowledgeTimeoutMs = 10;
    int serviceTimeoutMs = 1000;

protected:
    /** The audio thread's part of serving id to a waiting client, with the callback lock held:
        the answer written into storage prepared beforehand, without allocating and without
        waiting for a lock. False when the answer is void. The base captures getData's answer
        (which allocates); a product whose answers must not allocate overrides both. */
    virtual bool captureData (int id);

    /** The client's part, on its own thread: the value of an answer captureData wrote. Runs
        under capturedAnswersLock, never at the same time as a capture. */
    virtual juce::var buildCapturedData (int id);

    /** Held while captured answers are turned into values; a product that resizes its capture
        storage (at preparation, with the callback lock held) takes it for that. */
    RecursiveMutex capturedAnswersLock;

private:
    static bool isValidId (int id) noexcept { return id >= 0 && id < slotCount; }

    /** Caches the answers the audio thread captured for this client. */
    void storeCapturedAnswers();

    /** Serves every requested slot; the caller holds the callback lock. */
    void serveRequests();

    /** Stores a non-void answer in its slot and sets its changed bit. */
    void storeAnswer (int id, const juce::var& value);

    bool requestDataRemotely (int id);
    void sendControlRemotely (int id, const juce::var& value);
    bool pollMessagesRemotely();

    const juce::CriticalSection& callbackLock;
    std::array<juce::var, (size_t) slotCount> cache;
    std::array<std::atomic<int32_t>, (size_t) slotCount> requestStates;
    std::atomic<uint32_t> changedBits { 0 };

    // Guards the cache: held only to store or copy a value, by whichever thread serves (the
    // audio thread included) and by the clients' reads.
    mutable RecursiveMutex messageMutex;

    std::atomic<RemoteConnection*> remoteConnection { nullptr };
    const juce::int64 messageSizeLimit = 8192;
    std::vector<juce::String> namedValues;

    std::atomic<bool> requesterWaiting { false };
    juce::WaitableEvent acknowledged, served;

    // The slots whose answers the audio thread captured and the client has not cached yet, and
    // the base's own capture storage.
    std::atomic<uint32_t> capturedBits { 0 };
    std::array<juce::var, (size_t) slotCount> capturedValues;

    // One waiting client at a time: the flag and the two events belong to a single round.
    RecursiveMutex waitingRoundLock;

    JUCE_DECLARE_NON_COPYABLE (DataInterface)
};

/** Sends command 1 (learning on or off) with value to every registered processor that is ready
    for other instances. */
void broadcastControlToInstances (const juce::var& value);

/** A comparable number for a dotted version text: the sum of token i times 0.001^i ("1.3.8" is
    1.003008); a token that is not a number counts 0. */
double versionToNumber (const juce::String& version);
