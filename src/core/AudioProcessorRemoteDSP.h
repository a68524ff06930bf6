#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** What the editor and the learn controller read from the engine side: the data ids answered by
    the product processor's getData. Each answer is a juce::var; a void answer means nothing new. */
enum ProcessorDataId : int
{
    mainInputIsMonoData = 0,
    lastBlockBypassedData = 1,
    analyserModeData = 2,
    learningActiveData = 3,
    displayGridFrequenciesData = 4,
    displaySpectrumData = 5,
    learnGridFrequenciesData = 6,
    learnedSpectrumData = 7,
    responseCurvesData = 8,
    learnGridCurveData = 9,
    outputPeakData = 10,
    outputSaturationMeterData = 11,
    eqSaturationMeterData = 12,
    learnAccumulatorData = 13,
    expressionErrorData = 14,

    processorDataCount
};

/** The commands that the editor, the learn controller and the parameter application send to the
    engine side, executed by the product processor's setData. */
enum ProcessorCommandId : int
{
    resetAnalysisCommand = 0,
    learningCommand = 1,
    responseCurvesOutOfDateCommand = 2,
    learnGridCurveOutOfDateCommand = 3,
    curveFrequenciesCommand = 4,
    resetOutputPeakCommand = 5,
    newDualMonoSeedCommand = 6,

    processorCommandCount
};

/** The codes of the messages between a client and a remote engine side: four ASCII characters
    read as a big-endian number. */
enum ProcessorMessageCode : int32_t
{
    controlHandledMessage = 0,           // engine to client: a "ctr0" was carried out
    requestMessage = 0x72657130,         // "req0": client to engine, the ids wanted
    replyMessage = 0x72657030,           // "rep0": engine to client, id/value pairs
    controlMessage = 0x63747230          // "ctr0": client to engine, [command id, value]
};

/** The transport of a remote engine side. */
class RemoteConnection
{
public:
    virtual ~RemoteConnection() = default;

    /** Queues one message; true when the connection accepted it. */
    virtual bool send (int32_t code, const juce::var& payload) = 0;

    /** Takes one incoming message if there is one; true when one was taken. */
    virtual bool receive (int32_t& code, juce::var& payload) = 0;
};

/** The data channel of a processor as a client and a remote engine side see it. */
class AudioProcessorRemoteDSP
{
public:
    virtual ~AudioProcessorRemoteDSP() = default;

    virtual juce::int64 getMessageSizeLimit() const = 0;

    /** A connection puts the channel into remote mode; nullptr returns it to local mode. The
        connection is not owned. */
    virtual void setRemoteConnection (RemoteConnection* connection) = 0;

    virtual int getNumNamedValues() const = 0;
    virtual juce::String getNamedValueName (int index) const = 0;
    virtual float getNamedValue (int index) const = 0;
    virtual void setNamedValue (int index, float value) = 0;

    /** The engine side's handler: turns an incoming message into its reply, in place. False,
        leaving both untouched, for a message it does not handle. */
    virtual bool handleRemoteMessage (int32_t& code, juce::var& payload) = 0;

    virtual juce::String namedValueToText (float value) const = 0;
    virtual bool textToNamedValue (const juce::String& text, float& value) const = 0;
    virtual int getExtraIndex() const = 0;
    virtual int getExtraCount() const = 0;

    /** The answer for one data id (void: nothing new, or no such id). */
    virtual juce::var getData (int id) = 0;

    /** Carries out one command. */
    virtual void setData (int id, const juce::var& value) = 0;
};
