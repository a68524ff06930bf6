// Changes under the strong setting (LOW +18 dB at 30 Hz, MID -18 dB at 100 Hz, HIGH +18 dB at
// 500 Hz) through the built plug-in in both formats, at host blocks of 64 and 512, at 48 and
// 96 kHz, in every quality: the values given as a host gives them, through the hosted instance's
// parameters, several before one block where the row asks for it. Each change is judged on a
// sustained tone at -6 dBFS (30, 100 and 300 Hz) per channel and per moment against the two
// settings it goes between, each played alone (support/TransitionCheck.h, judgeMoments): at most
// 1.12 times their larger peak and 1.5 times their larger sample-to-sample step there. A subset
// of the engine's and the processor's tables (ControlChangeTest, ProcessorChangeTest).

#include "HostedPlugin.h"
#include "support/ProcessorSignals.h"
#include "support/Sanitizers.h"
#include "support/TestEnvironment.h"
#include "support/TransitionCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace strongSettingHost
{
namespace ps = processorSignals;

using hosting::Format;

/** Parameter texts by name, given in this order. */
using Settings = std::vector<std::pair<std::string, std::string>>;

/** The strong setting with everything a row moves at its start value, so that a run starts from
    the same setting whatever the run before it left. */
const Settings strong { { "EQ Model", "British" }, { "Auto Gain", "Off" },  { "EQ Sat", "Off" },      { "Mode", "Stereo" },
                        { "LOW Bypass", "Off" },   { "MID Bypass", "Off" }, { "HIGH Bypass", "Off" }, { "LOW Gain", "18" },
                        { "LOW Freq", "30" },      { "MID Gain", "-18" },   { "MID Freq", "100" },    { "HIGH Gain", "18" },
                        { "HIGH Freq", "500" },    { "Tilt Bypass", "On" }, { "Tilt Gain", "0" },     { "Tilt Freq", "650" },
                        { "HP Bypass", "On" },     { "HP Freq", "10" } };

Settings with (Settings base, const Settings& extra)
{
    base.insert (base.end(), extra.begin(), extra.end());
    return base;
}

std::string describe (const Settings& settings)
{
    std::string s;

    for (const auto& [name, text] : settings)
        s += name + "=" + text + ";";

    return s;
}

const char* const qualities[] = { "Full", "Eco", "Live" };

/** What the plug-in reports for a quality at 48 and 96 kHz. */
int latencyOf (const std::string& quality, double rate)
{
    return quality == "Full" ? (rate < 88200.0 ? 183 : 171) : (quality == "Eco" ? 16 : 0);
}

/** One change: from `start` (over the strong setting), the values of `to` given before one
    block. */
struct Row
{
    std::string name;
    Settings start, to;
};

std::vector<Row> rows()
{
    std::vector<Row> list {
        // A far move of LOW fades beside MID's deep cut at the 100 Hz tone.
        { "LOW gain far +18 to -18 dB", {}, { { "LOW Gain", "-18" } } },
        { "MID gain far -18 to +18 dB", {}, { { "MID Gain", "18" } } },
        { "MID gain near -18 to -17 dB", {}, { { "MID Gain", "-17" } } },
        { "MID switched off", {}, { { "MID Bypass", "On" } } },
    };

    for (const char* db : { "4", "-4" })
    {
        const Settings tilt { { "Tilt Freq", "300" }, { "Tilt Gain", db } };
        const std::string n = std::string ("Tilt ") + (db[0] == '-' ? "" : "+") + db + " dB at 300 Hz switched ";
        list.push_back ({ n + "on", with (tilt, { { "Tilt Bypass", "On" } }), { { "Tilt Bypass", "Off" } } });
        list.push_back ({ n + "off", with (tilt, { { "Tilt Bypass", "Off" } }), { { "Tilt Bypass", "On" } } });
    }

    list.push_back ({ "HP far 20 to 200 Hz", { { "HP Bypass", "Off" }, { "HP Freq", "20" } }, { { "HP Freq", "200" } } });
    list.push_back ({ "EQ Model British to German", {}, { { "EQ Model", "German" } } });
    list.push_back ({ "Stereo to Mono", {}, { { "Mode", "Mono" } } });
    list.push_back ({ "MID gain then freq in one block (+18 dB at 1 kHz)", {}, { { "MID Gain", "18" }, { "MID Freq", "1000" } } });
    list.push_back ({ "MID freq then gain in one block (+18 dB at 1 kHz)", {}, { { "MID Freq", "1000" }, { "MID Gain", "18" } } });
    return list;
}

constexpr double settleSeconds = 0.35; // the 30 Hz shelf at +18 dB, and whatever the run before left, settle
constexpr double windowSeconds = 0.3;  // a design settling unheard for up to 150 ms, then its hand-over

// Long enough for two rounds of the "Live" design thread, on a busy machine too.
constexpr int liveDesignMs = FERROWIN_ANY_SANITIZER ? 250 : 50;

class StrongSettingHostTest : public testing::TestWithParam<std::tuple<Format, double>>
{
protected:
    Format format() const { return std::get<0> (GetParam()); }
    double rate() const { return std::get<1> (GetParam()); }

    /** Each parameter once, at the last value the list gives it, as a host recalls a state. A
        value given and then replaced would be dispatched on its own: "Live" could design it and
        hand over to it, then take the last value only at the "eq" thread's next round, and a
        steady run that needs no design wait would end before that round. */
    static void apply (juce::AudioPluginInstance& plugin, const Settings& settings)
    {
        for (size_t i = 0; i < settings.size(); ++i)
        {
            const auto& name = settings[i].first;
            const auto replaced = std::any_of (settings.begin() + (std::ptrdiff_t) i + 1, settings.end(),
                                               [&] (const auto& later) { return later.first == name; });

            if (replaced)
                continue;

            if (! ps::setParameterText (plugin, name, settings[i].second))
                ADD_FAILURE() << "no parameter " << name;
        }
    }

    /** Blocks as a real-time host plays them, for about this long: the plug-in builds a quality's
        engines on its own message thread, and "Live" its design on its "eq" thread. */
    void playInRealTime (juce::AudioPluginInstance& plugin, int hostBlock, int milliseconds) const
    {
        const int blockMs = std::max (1, (int) std::lround (1000.0 * hostBlock / rate()));

        for (int elapsed = 0; elapsed < milliseconds; elapsed += blockMs)
        {
            ps::settle (plugin, hostBlock, 1);
            testenv::pumpMessagesFor (blockMs);
        }
    }

    /** The quality taken over and its hand-over ended, between runs: in "Live" a channel mode
        asked for meanwhile waits for that hand-over's end, then for its own design. */
    void useQuality (juce::AudioPluginInstance& plugin, int hostBlock, const std::string& quality) const
    {
        ps::setParameterText (plugin, "Quality", quality);
        EXPECT_TRUE (testenv::pumpMessagesUntil ([&] {
            playInRealTime (plugin, hostBlock, 5);
            return plugin.getLatencySamples() == latencyOf (quality, rate());
        }, 20000)) << quality;
        playInRealTime (plugin, hostBlock, FERROWIN_ANY_SANITIZER ? 1000 : 250);
    }

    /** Both output channels: `start` given, settled, then `change` before the window's first
        block. "Live" designs on its "eq" thread every 20 ms of real time, and these blocks run
        far faster: after the block that takes the values the host pauses, as a real-time host's
        blocks would take that long; where the values move the channel mode, the blocks after it
        come in real time for as long again (the mode's engines take their settings over a few
        blocks before the "eq" thread can design them). A quality asked for is heard once built:
        the blocks after it come in real time until the host hears of its latency, and a little
        longer. */
    std::vector<std::vector<float>> run (juce::AudioPluginInstance& plugin, int hostBlock, bool live, const Settings& start, const Settings& change,
                                         const std::string& qualityAsked, const std::vector<float>& left,
                                         const std::vector<float>& right) const
    {
        apply (plugin, start);
        const int changeAt = changeBlock (hostBlock);
        const int blockMs = std::max (1, (int) std::lround (1000.0 * hostBlock / rate()));
        int realTimeBlocks = 0, pacedUntil = 0;
        bool heard = qualityAsked.empty();

        // The design for the start is there already when the run before ended on it.
        const bool startDesigned = start == lastSetting;
        const bool startMovesMode = modeIn (start) != modeIn (lastSetting), changeMovesMode = ! modeIn (change).empty();
        lastSetting = with (start, change);

        return ps::process (plugin, left, right, hostBlock, [&] (int block) {
            if (live && ((block == 1 && ! startDesigned) || (block == changeAt + 1 && ! change.empty())))
            {
                juce::Thread::sleep (liveDesignMs);

                if (block == 1 ? startMovesMode : changeMovesMode)
                    pacedUntil = block + liveDesignMs / blockMs;
            }
            else if (block < pacedUntil)
            {
                juce::Thread::sleep (blockMs);
            }

            if (block == changeAt)
            {
                apply (plugin, change);

                if (! qualityAsked.empty())
                    ps::setParameterText (plugin, "Quality", qualityAsked);
            }
            else if (block > changeAt && (! heard || realTimeBlocks > 0))
            {
                // Building a quality's engines can take longer than the whole window on a busy
                // machine (under the sanitizers from the start, else once half the window has
                // passed): the host waits for it, as a slow one's blocks would, and the change is
                // judged once it is heard. A change never taken still fails below.
                if (! heard && (FERROWIN_ANY_SANITIZER || block >= changeAt + windowBlocks (hostBlock) / 2))
                    testenv::pumpMessagesUntil ([&] { return plugin.getLatencySamples() == latencyOf (qualityAsked, rate()); }, 5000);
                else
                    testenv::pumpMessagesFor (blockMs);

                if (! heard && plugin.getLatencySamples() == latencyOf (qualityAsked, rate()))
                {
                    heard = true;
                    realTimeBlocks = 100 / blockMs;
                }

                realTimeBlocks = std::max (0, realTimeBlocks - 1);
            }
        });
    }

    mutable Settings lastSetting; // the setting the last run ended on

    /** The last "Mode" text the settings give, empty where they give none. */
    static std::string modeIn (const Settings& settings)
    {
        std::string mode;

        for (const auto& [name, text] : settings)
            if (name == "Mode")
                mode = text;

        return mode;
    }

    int changeBlock (int hostBlock) const { return (int) std::lround (settleSeconds * rate() / hostBlock); }
    int windowBlocks (int hostBlock) const { return (int) std::lround (windowSeconds * rate() / hostBlock); }
    int length (int hostBlock) const { return (changeBlock (hostBlock) + windowBlocks (hostBlock)) * hostBlock; }

    /** A tone at -6 dBFS on the left, 4.4 dB lower and a third of a period later on the right. */
    std::pair<std::vector<float>, std::vector<float>> lowTone (double hz, int samples) const
    {
        std::vector<float> right ((size_t) samples);

        for (int i = 0; i < samples; ++i)
            right[(size_t) i] = (float) (0.3 * std::sin (juce::MathConstants<double>::twoPi * (hz * i / rate() - 1.0 / 3.0)));

        return { ps::sine (hz, rate(), samples, 0.5), right };
    }
};

TEST_P (StrongSettingHostTest, EveryQualityChangesCleanlyOnLowTonesAtHostBlocksOf64And512)
{
    // Under the sanitizers every fourth row at 48 kHz: they look for memory and thread faults,
    // which the same paths show there; the main tree judges every case.
    if (FERROWIN_ANY_SANITIZER && rate() != 48000.0)
        GTEST_SKIP() << "48 kHz covers the same paths under the sanitizers";

    const auto table = rows();
    const double tones[] = { 30.0, 100.0, 300.0 };
    int failed = 0, judged = 0;
    unsigned long visited = 0;

    for (const int hostBlock : { 64, 512 })
    {
        juce::String error;
        auto plugin = hosting::loadBuilt (format(), rate(), hostBlock, error);
        ASSERT_NE (plugin, nullptr) << error;
        lastSetting.clear();

        const int samples = length (hostBlock);
        const auto from = (size_t) (changeBlock (hostBlock) * hostBlock);
        std::vector<std::pair<std::vector<float>, std::vector<float>>> inputs;

        for (const double hz : tones)
            inputs.push_back (lowTone (hz, samples));

        // Each quality's steady outputs, by setting and tone.
        std::map<std::string, std::vector<std::vector<float>>> steady[3];

        const auto steadyOf = [&] (size_t q, const Settings& s, size_t tone) -> const std::vector<std::vector<float>>& {
            auto& kept = steady[q][describe (s) + std::to_string (tone)];

            if (kept.empty())
                kept = run (*plugin, hostBlock, q == 2, s, {}, {}, inputs[tone].first, inputs[tone].second);

            return kept;
        };

        const auto judge = [&] (const std::vector<std::vector<float>>& change, const std::vector<std::vector<float>>& a,
                                const std::vector<std::vector<float>>& b, size_t tone) {
            const auto v = testenv::judgeMoments (change, { &a, &b }, from, (size_t) samples, (size_t) (rate() / tones[tone]), rate());
            return v.holds() ? std::string() : " [" + std::to_string ((int) tones[tone]) + " Hz: " + v.describe() + "]";
        };

        const auto report = [&] (const std::string& name, const std::string& worst) {
            ++judged;
            failed += worst.empty() ? 0 : 1;
            EXPECT_TRUE (worst.empty()) << name << " at " << rate() << " Hz, host blocks of " << hostBlock << ":" << worst;
        };

        for (size_t q = 0; q < 3; ++q)
        {
            const std::string quality = qualities[q];
            useQuality (*plugin, hostBlock, quality);

            for (size_t k = 0; k < inputs.size(); ++k)
                steadyOf (q, strong, k);

            for (const auto& r : table)
            {
                if (! testenv::takesCase (visited++))
                    continue;

                const auto start = with (strong, r.start);
                const auto end = with (start, r.to);
                std::string worst;

                // The change first: the steady run of its end then starts where it ended.
                for (size_t k = 0; k < inputs.size(); ++k)
                {
                    const auto change = run (*plugin, hostBlock, q == 2, start, r.to, {}, inputs[k].first, inputs[k].second);
                    worst += judge (change, steadyOf (q, start, k), steadyOf (q, end, k), k);
                }

                // The sanitizers stretch the time "Live" takes to design against the blocks' own:
                // there its rows look for memory and thread faults, and the main tree judges them.
                if (FERROWIN_ANY_SANITIZER && quality == "Live")
                {
                    std::printf ("%s in Live, not judged under the sanitizers:%s\n", r.name.c_str(), worst.c_str());
                    continue;
                }

                report (r.name + " in " + quality, worst);
            }
        }

        // The quality to the next one, under the strong setting, each change starting in the
        // quality the one before ended in: "Live" to "Full", "Full" to "Eco", "Eco" to "Live".
        // Judged against each quality's own output above.
        // (Where a row is left out, the next one starts from its own quality.)
        std::string worst[3];
        size_t inQuality = 2;

        for (size_t k = 0; k < inputs.size(); ++k)
        {
            for (const size_t q : { 2, 0, 1 })
            {
                if (! testenv::takesCase (visited++))
                    continue;

                if (q != inQuality)
                    useQuality (*plugin, hostBlock, qualities[q]);

                const size_t next = (q + 1) % 3;
                inQuality = next;
                const auto change = run (*plugin, hostBlock, q == 2, strong, {}, qualities[next], inputs[k].first, inputs[k].second);
                EXPECT_EQ (plugin->getLatencySamples(), latencyOf (qualities[next], rate())) << qualities[next] << " was not heard in time";
                worst[q] += judge (change, steadyOf (q, strong, k), steadyOf (next, strong, k), k);
            }
        }

        for (size_t q = 0; q < 3; ++q)
            report (std::string ("the quality ") + qualities[q] + " to " + qualities[(q + 1) % 3], worst[q]);
    }

    std::printf ("%d of %d changes under the strong setting failed\n", failed, judged);
}

std::string nameOf (const testing::TestParamInfo<std::tuple<Format, double>>& info)
{
    return std::string (std::get<0> (info.param) == Format::vst3 ? "Vst3" : "Lv2") + "At" + std::to_string ((int) (std::get<1> (info.param) / 1000)) + "k";
}

INSTANTIATE_TEST_SUITE_P (BuiltPlugin, StrongSettingHostTest,
                          testing::Combine (testing::Values (Format::vst3, Format::lv2), testing::Values (48000.0, 96000.0)), nameOf);
} // namespace strongSettingHost
