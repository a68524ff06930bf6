#include "FreshSettingsTest.h"
#include "core/ProductParameters.h"
#include "core/SarnivoAudioProcessorParameter.h"
#include "core/SarnivoTemplateAudioProcessor.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorSignals.h"
#include "support/TestEnvironment.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

/*  A quality asked for between a preparation and the first block is in force from that block,
    however fast the blocks come and wherever the host hands the value over: on its own thread
    before the block (a VST3 host's controller) or with the block (an LV2 host, or any value the
    processor finds marked at the block's start). Its latency is the one reported from that block
    on, the output is what the processor plays when it was prepared in that quality, and the block
    that takes it allocates nothing. A quality asked for while audio plays and taken back before
    its hand-over ends ends on the one taken back. */

namespace qualityAtFirstBlock
{
using namespace ProductParams;
namespace ps = processorSignals;

constexpr int hostBlock = 256;

const char* qualityName (int q)
{
    return q == qualityFull ? "Full" : (q == qualityEco ? "Eco" : "Live");
}

/** How the quality reaches the processor before its first block. */
enum class Route
{
    hostParameter, // the host's parameter object, on the host's thread, between blocks
    atTheBlock     // marked only: the first block's dispatch finds it
};

class QualityAtFirstBlockTest : public FreshSettingsTest
{
protected:
    static Parameter& param (SarnivoTemplateAudioProcessor& p, int index) { return p.paramController.getParamManager().getParameter (index); }

    static juce::AudioProcessorParameter& hostQuality (SarnivoTemplateAudioProcessor& p)
    {
        return *p.hostParameters[(size_t) p.paramController.getHostIndexForParam (qualityParam)];
    }

    static void prepare (SarnivoTemplateAudioProcessor& p, double rate)
    {
        p.setPlayConfigDetails (2, 2, rate, hostBlock);
        p.prepareToPlay (rate, hostBlock);
    }

    static void setQuality (SarnivoTemplateAudioProcessor& p, int quality, Route route)
    {
        if (route == Route::hostParameter)
            hostQuality (p).setValue (param (p, qualityParam).convertToNormalised (quality));
        else
            param (p, qualityParam).setValue (false, quality);
    }

    /** The input through the processor in host blocks, as fast as the machine allows and with no
        message loop running; the latency it reports after each block. The first block can be
        counted for allocations. */
    static std::vector<double> play (SarnivoTemplateAudioProcessor& p, const std::vector<double>& input, std::vector<int>& latencies,
                                     size_t* firstBlockAllocations = nullptr)
    {
        std::vector<double> out (input.size());
        juce::AudioBuffer<double> buffer (2, hostBlock);
        juce::MidiBuffer midi;

        for (int start = 0; start < (int) input.size(); start += hostBlock)
        {
            const int n = std::min (hostBlock, (int) input.size() - start);
            juce::AudioBuffer<double> block (buffer.getArrayOfWritePointers(), 2, n);

            for (int ch = 0; ch < 2; ++ch)
                std::copy (input.begin() + start, input.begin() + start + n, block.getWritePointer (ch));

            if (start == 0 && firstBlockAllocations != nullptr)
            {
                testenv::ScopedAllocationCounter counter;
                p.processBlock (block, midi);
                *firstBlockAllocations = counter.count();
            }
            else
            {
                p.processBlock (block, midi);
            }

            latencies.push_back (p.reportedLatency.load());
            std::copy (block.getReadPointer (0), block.getReadPointer (0) + n, out.begin() + start);
        }

        return out;
    }

    static double largestDifference (const std::vector<double>& a, const std::vector<double>& b)
    {
        double d = 0.0;

        for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
            d = std::max (d, std::abs (a[i] - b[i]));

        return d;
    }
};

TEST_F (QualityAtFirstBlockTest, AQualityAskedBeforeTheFirstBlockPlaysFromItWithItsLatency)
{
    struct Case
    {
        std::vector<int> asked; // in this order, before the first block
        Route route;
        double rate;
        bool bandMovedAfterPreparing; // "Live" then designs anew at the block that takes it
    };

    const std::vector<Case> cases = {
        { { qualityEco }, Route::hostParameter, 48000.0, false },
        { { qualityLive }, Route::hostParameter, 48000.0, false },
        { { qualityEco }, Route::atTheBlock, 48000.0, false },
        { { qualityLive }, Route::atTheBlock, 48000.0, false },
        { { qualityLive }, Route::atTheBlock, 96000.0, true },
        { { qualityEco }, Route::atTheBlock, 96000.0, true },
        { { qualityLive, qualityEco }, Route::hostParameter, 48000.0, false },
        { { qualityEco, qualityFull }, Route::hostParameter, 48000.0, false }, // and back
        { { qualityLive, qualityFull, qualityLive }, Route::atTheBlock, 44100.0, true },
        { { qualityLive, qualityFull, qualityLive }, Route::hostParameter, 44100.0, true },
    };

    auto input = testenv::uniformNoise ((size_t) (0.5 * 96000.0), 5);

    for (auto& v : input)
        v *= 0.1;

    for (const auto& c : cases)
    {
        const int quality = c.asked.back();
        std::string trace = c.route == Route::hostParameter ? "host parameter:" : "at the block:";

        for (int q : c.asked)
            trace += std::string (" ") + qualityName (q);

        SCOPED_TRACE (trace + " at " + std::to_string ((int) c.rate) + " Hz" + (c.bandMovedAfterPreparing ? ", LOW moved" : ""));

        const auto moveBand = [&] (SarnivoTemplateAudioProcessor& p) { param (p, lowBandGainParam).setValue (false, 12.0); };

        // The reference: that quality and setting in force at the preparation.
        SarnivoTemplateAudioProcessor reference;
        param (reference, qualityParam).setValue (false, quality);

        if (c.bandMovedAfterPreparing)
            moveBand (reference);

        prepare (reference, c.rate);
        std::vector<int> referenceLatencies;
        const auto expected = play (reference, input, referenceLatencies);

        SarnivoTemplateAudioProcessor processor;
        prepare (processor, c.rate);
        ASSERT_EQ (processor.reportedLatency.load(), c.rate < 50000.0 ? 183 : 171);

        if (c.bandMovedAfterPreparing)
            moveBand (processor);

        for (int q : c.asked)
            setQuality (processor, q, c.route);

        std::vector<int> latencies;
        size_t allocations = 0;
        const auto output = play (processor, input, latencies, &allocations);

        EXPECT_EQ (processor.eqDsp.qualityInUse(), quality);
        EXPECT_EQ (allocations, 0u);
        EXPECT_EQ (latencies.front(), referenceLatencies.front()) << "reported after the first block";
        EXPECT_EQ (latencies, referenceLatencies);
        EXPECT_LE (largestDifference (output, expected), 1.0e-9);
    }
}

// The "eq" thread may be in a round of its own when the host hands the value over. The host's
// controller, on the message thread, then waits for that round and finds the quality taken, and
// its latency told, before it starts the first block; a thread that may be the audio thread only
// tries, and the first block takes the quality.
TEST_F (QualityAtFirstBlockTest, AQualityHandedOverDuringTheEqThreadsRoundIsTakenBeforeTheFirstBlock)
{
    constexpr double rate = 48000.0;

    for (const int quality : { qualityEco, qualityLive })
    {
        for (const bool fromMessageThread : { true, false })
        {
            SCOPED_TRACE (std::string (qualityName (quality)) + (fromMessageThread ? ", the message thread" : ", another thread"));

            SarnivoTemplateAudioProcessor processor;
            prepare (processor, rate);
            auto& refreshLock = processor.refreshThread.refreshLock;

            std::atomic<bool> held { false }, handedOver { false };
            std::thread eqRound ([&]
            {
                const RecursiveMutex::ScopedLock sl (refreshLock);
                held = true;
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (200);

                while (! handedOver && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
            });

            ASSERT_TRUE (testenv::waitUntil ([&] { return held.load(); }));

            if (fromMessageThread)
            {
                setQuality (processor, quality, Route::hostParameter);
                handedOver = true;
            }
            else
            {
                std::thread host ([&]
                {
                    setQuality (processor, quality, Route::hostParameter);
                    handedOver = true;
                });
                host.join();
            }

            eqRound.join();

            if (fromMessageThread)
            {
                EXPECT_EQ (processor.eqDsp.qualityInUse(), quality) << "not taken before the first block";
                EXPECT_EQ (processor.reportedLatency.load(), quality == qualityEco ? 16 : 0);
            }
            else
            {
                EXPECT_EQ (processor.eqDsp.qualityInUse(), qualityFull) << "waited for the \"eq\" thread";
            }

            const std::vector<double> silence ((size_t) hostBlock, 0.0);
            std::vector<int> latencies;
            size_t allocations = 0;
            play (processor, silence, latencies, &allocations);

            EXPECT_EQ (processor.eqDsp.qualityInUse(), quality);
            EXPECT_EQ (latencies.front(), quality == qualityEco ? 16 : 0);
            EXPECT_EQ (allocations, 0u);
        }
    }
}

TEST_F (QualityAtFirstBlockTest, AQualityTakenBackWithinItsHandOverEndsOnTheOneTakenBackTo)
{
    // A host playing in real time: its message loop runs between blocks, the "eq" thread runs.
    // The other quality is asked for, taken over, and asked away from again at the next block,
    // while its hand-over runs.
    constexpr double rate = 48000.0;
    const int blockMs = (int) std::ceil (1000.0 * hostBlock / rate);

    for (const auto& [home, away] : { std::pair { qualityFull, qualityEco }, std::pair { qualityEco, qualityLive },
                                      std::pair { qualityLive, qualityFull }, std::pair { qualityFull, qualityLive } })
    {
        SCOPED_TRACE (std::string (qualityName (home)) + " -> " + qualityName (away) + " -> " + qualityName (home));

        SarnivoTemplateAudioProcessor processor;
        param (processor, qualityParam).setValue (false, home);
        prepare (processor, rate);

        const auto hostSets = [&] (int quality)
        {
            hostQuality (processor).setValue (param (processor, qualityParam).convertToNormalised (quality));
        };

        bool leftHome = false;

        for (int block = 0; block < 120; ++block)
        {
            if (block == 20)
                hostSets (away);

            if (block == 21)
            {
                leftHome = processor.eqDsp.qualityInUse() == away || processor.eqDsp.qualityAsked() == away;
                hostSets (home);
            }

            ps::settle (processor, hostBlock, 1);
            testenv::drainPendingMessages();
            std::this_thread::sleep_for (std::chrono::milliseconds (blockMs / 2));
        }

        EXPECT_TRUE (leftHome) << "the change away never came";
        EXPECT_EQ (processor.eqDsp.qualityInUse(), home);
        EXPECT_EQ (processor.eqDsp.qualityAsked(), home);
        EXPECT_FALSE (processor.eqDsp.isChangingQuality());
        EXPECT_FALSE (processor.eqDsp.hasOfferedSet());
        EXPECT_EQ (processor.reportedLatency.load(), home == qualityFull ? 183 : (home == qualityEco ? 16 : 0));
    }
}

// Prepared in "Live", the settings moved before the first block (or with it) play from that
// block in full, as they do in "Full": the "eq" thread, which designs them during playback, stands
// aside until the first block, and a host rendering faster than real time would outrun it.
TEST_F (QualityAtFirstBlockTest, LiveSettingsMovedBeforeTheFirstBlockPlayFromIt)
{
    const auto moveSettings = [] (SarnivoTemplateAudioProcessor& p)
    {
        param (p, lowBandGainParam).setValue (false, 12.0);
        param (p, midBandGainParam).setValue (false, -9.0);
        param (p, hpBypassParam).setValue (false, 0.0);
        param (p, hpFreqParam).setValue (false, 200.0);
    };

    auto input = testenv::uniformNoise ((size_t) (0.25 * 96000.0), 7);

    for (auto& v : input)
        v *= 0.1;

    for (const double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);

        SarnivoTemplateAudioProcessor reference;
        param (reference, qualityParam).setValue (false, qualityLive);
        moveSettings (reference);
        prepare (reference, rate);
        std::vector<int> referenceLatencies;
        const auto expected = play (reference, input, referenceLatencies);

        SarnivoTemplateAudioProcessor processor;
        param (processor, qualityParam).setValue (false, qualityLive);
        prepare (processor, rate);
        moveSettings (processor);

        std::vector<int> latencies;
        size_t allocations = 0;
        const auto output = play (processor, input, latencies, &allocations);

        EXPECT_EQ (allocations, 0u);
        EXPECT_EQ (latencies, referenceLatencies);
        EXPECT_LE (largestDifference (output, expected), 1.0e-9);
    }
}
} // namespace qualityAtFirstBlock
