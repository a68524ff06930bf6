// Random mutations of well-formed and near-well-formed reference files, fed to the reader for a
// bounded number of rounds (and at most a few seconds), so that every test run exercises the
// reader with hostile input. The libFuzzer target in fuzz/ goes further where clang is present.

#include "analysis/ReferenceFile.h"
#include "core/SafeXml.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> seedDocuments()
{
    std::array<double, ReferenceFile::numPoints> curve;
    for (int i = 0; i < ReferenceFile::numPoints; ++i)
        curve[(size_t) i] = -40.0 + 0.75 * i;

    const std::string full = ReferenceFile::toText (curve.data()).toStdString();
    std::vector<std::string> seeds { full };

    // One entry (an odd point) left out, so the repair runs.
    auto gap = full;
    const auto start = gap.find ("  <Entry freq=\"12.7774\"");
    gap.erase (start, gap.find ("\r\n", start) + 2 - start);
    seeds.push_back (gap);

    // Cut after a few entries, root in lower case, comments and other children between entries.
    seeds.push_back (full.substr (0, full.find ("<Entry freq=\"50.9")) + "</Reference>\r\n");
    seeds.push_back ("<reference><!-- c --><Entry freq=\"8.27\" value=\"3\"/><x><![CDATA[<Entry>]]></x>"
                     "<Entry freq=\"11.0525\" value=\"-1e-5\"/></reference>");
    return seeds;
}

// Pieces the reader reacts to, spliced in at random.
const char* const tokens[] = {
    "<Entry ", "<entry ", "/>", ">", "<", "</Reference>", "<Reference>", "freq=\"", "value=\"", "\"", "'",
    "8.27", "9.56057", "11.0525", "66400", "-200", "1e999", "-1e-999", "nan", "-inf", "0x10", ".", "e",
    "<!--", "-->", "<![CDATA[", "]]>", "<?x ", "?>", "<a>", "</a>", "&amp;", "&#0;", "&#x10FFFF;", "&bogus;",
    "<!DOCTYPE", "\xc3\xa9", "\xe2\x82", "\xf0\x9f\x98\x80", "\xff", "\r\n", " ", "\t"
};

class Mutator
{
public:
    explicit Mutator (unsigned seed) : rng (seed) {}

    std::string mutate (const std::vector<std::string>& seeds)
    {
        std::string text = seeds[pick (seeds.size())];
        const int rounds = 1 + (int) pick (8);

        for (int r = 0; r < rounds; ++r)
        {
            switch (pick (7))
            {
                case 0: // flip a bit
                    if (! text.empty())
                        text[pick (text.size())] ^= (char) (1u << pick (8));
                    break;
                case 1: // any byte
                    if (! text.empty())
                        text[pick (text.size())] = (char) pick (256);
                    break;
                case 2: // insert a token
                    text.insert (pick (text.size() + 1), tokens[pick (std::size (tokens))]);
                    break;
                case 3: // delete a range
                    if (! text.empty())
                    {
                        const size_t from = pick (text.size());
                        text.erase (from, 1 + pick (juce::jmin<size_t> (64, text.size() - from)));
                    }
                    break;
                case 4: // repeat a range
                    if (! text.empty())
                    {
                        const size_t from = pick (text.size());
                        const auto piece = text.substr (from, 1 + pick (80));
                        text.insert (pick (text.size() + 1), piece);
                    }
                    break;
                case 5: // splice with another seed
                {
                    const auto& other = seeds[pick (seeds.size())];
                    text = text.substr (0, pick (text.size() + 1)) + other.substr (pick (other.size() + 1));
                    break;
                }
                default: // change a digit, so frequencies drift off the grid
                {
                    const auto digit = text.find_first_of ("0123456789", pick (text.size() + 1));
                    if (digit != std::string::npos)
                        text[digit] = (char) ('0' + pick (10));
                    break;
                }
            }
        }

        return text;
    }

private:
    size_t pick (size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t> (0, n - 1) (rng); }

    std::mt19937 rng;
};

// The result of any input is one of the reader's own answers.
::testing::AssertionResult isWellFormed (const ReferenceFile::LoadResult& result)
{
    if (result.ok)
    {
        if (result.error.isNotEmpty())
            return ::testing::AssertionFailure() << "success with an error text";

        for (double v : result.curve.levels)
            if (! std::isfinite (v) || v < -200.0 || v > 200.0)
                return ::testing::AssertionFailure() << "level " << v;

        return ::testing::AssertionSuccess();
    }

    const auto& e = result.error;
    if (e == "Invalid file format" || e == "No frequency/value attributes" || e == "File doesn't exist"
        || (e.startsWith ("Frequency value of ") && e.contains (" expected for point #")))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "unexpected error \"" << e << "\"";
}

bool sameResult (const ReferenceFile::LoadResult& a, const ReferenceFile::LoadResult& b)
{
    return a.ok == b.ok && a.error == b.error && (! a.ok || (a.curve.levels == b.curve.levels && a.repaired == b.repaired));
}

TEST (ReferenceFileFuzz, MutatedFilesGetOneOfTheReadersOwnAnswers)
{
    const auto seeds = seedDocuments();
    for (const auto& seed : seeds)
        ASSERT_TRUE (ReferenceFile::parse (juce::String::fromUTF8 (seed.data(), (int) seed.size())).ok);

    const auto file = testenv::homeFolder().getChildFile ("fuzzed.ferrowinref");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (3);
    Mutator mutator (20240521u);
    int accepted = 0, refused = 0, rounds = 0;

    for (; rounds < 20000 && std::chrono::steady_clock::now() < deadline; ++rounds)
    {
        const auto bytes = mutator.mutate (seeds);
        const juce::MemoryBlock block (bytes.data(), bytes.size());

        // As a file's bytes become text when it is read.
        const auto result = ReferenceFile::parse (SafeXml::textOfBytes (block.getData(), block.getSize()));
        ASSERT_TRUE (isWellFormed (result)) << "round " << rounds << ":\n" << bytes.substr (0, 2000);
        ++(result.ok ? accepted : refused);

        // Now and then the whole way through a file.
        if (rounds % 97 == 0)
        {
            ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
            const auto fromFile = ReferenceFile::load (file);
            ASSERT_TRUE (sameResult (fromFile, result)) << "round " << rounds << ": " << fromFile.error << " / " << result.error;
        }
    }

    // The mutations reach both sides of the reader.
    EXPECT_GT (accepted, rounds / 50);
    EXPECT_GT (refused, rounds / 50);
}
} // namespace
