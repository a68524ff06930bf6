#include "FreshSettingsTest.h"
#include "TestProcessor.h"
#include "core/ProcessRegistries.h"
#include "core/ProductSettings.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <thread>

namespace
{
class InstanceNamingTest : public FreshSettingsTest
{
};

TEST_F (InstanceNamingTest, InstancesAreNumberedAndAFreedNumberIsTakenAgain)
{
    auto first = std::make_unique<TestProcessor>();
    auto second = std::make_unique<TestProcessor>();
    auto third = std::make_unique<TestProcessor>();

    EXPECT_EQ (first->getInstanceName(), "Ferrowin (1)");
    EXPECT_EQ (second->getInstanceName(), "Ferrowin (2)");
    EXPECT_EQ (third->getInstanceName(), "Ferrowin (3)");
    EXPECT_TRUE (first->isInstanceNameAutomatic());

    second.reset();
    TestProcessor fourth;
    EXPECT_EQ (fourth.getInstanceName(), "Ferrowin (2)");
}

TEST_F (InstanceNamingTest, RenamingFollowsTheTakenNameRules)
{
    TestProcessor a, b, c;

    b.setInstanceName ("Vocal 7", false);
    EXPECT_EQ (b.getInstanceName(), "Vocal 7");
    EXPECT_FALSE (b.isInstanceNameAutomatic());

    // A taken name that ends in a digit after a blank: its stem with the first free number.
    c.setInstanceName ("Vocal 7", false);
    EXPECT_EQ (c.getInstanceName(), "Vocal (1)");
    a.setInstanceName ("Vocal 7", false);
    EXPECT_EQ (a.getInstanceName(), "Vocal (2)");
    EXPECT_FALSE (a.isInstanceNameAutomatic()) << "numbered from a name given, not generated";

    // Taken names that end in a letter, or have no blank, change nothing.
    c.setInstanceName ("Lead", false);
    a.setInstanceName ("Lead", false);
    EXPECT_EQ (a.getInstanceName(), "Vocal (2)");
    c.setInstanceName ("Vocal7", false);
    a.setInstanceName ("Vocal7", false);
    EXPECT_EQ (a.getInstanceName(), "Vocal (2)");

    // Its own name is not taken from itself; comparison is exact.
    b.setInstanceName ("Vocal 7", false);
    EXPECT_EQ (b.getInstanceName(), "Vocal 7");
    a.setInstanceName ("vocal 7", false);
    EXPECT_EQ (a.getInstanceName(), "vocal 7");

    // Back to a generated name.
    a.setInstanceName ({}, true);
    EXPECT_EQ (a.getInstanceName(), "Ferrowin (1)");
    EXPECT_TRUE (a.isInstanceNameAutomatic());
}

//==============================================================================
/** Fifty processors made and destroyed on four threads at once, up to three alive per thread,
    while a fifth thread keeps broadcasting to every instance: names stay unique at every moment,
    every instance shares the one maker-wide id, and the registries end empty. */
TEST_F (InstanceNamingTest, InstanceRegistryThreadingFiftyProcessorsOnFourThreads)
{
    constexpr int threadCount = 4;
    constexpr int processorCount = 50;

    std::atomic<int> made { 0 };
    std::atomic<bool> duplicateSeen { false };
    std::atomic<bool> constructing { true };
    std::mutex idsLock;
    std::set<juce::String> ids;
    std::set<juce::String> namesEverUsed;

    auto worker = [&] {
        std::deque<std::unique_ptr<TestProcessor>> alive;

        while (made.fetch_add (1) < processorCount)
        {
            alive.push_back (std::make_unique<TestProcessor>());

            {
                const std::lock_guard<std::mutex> sl (idsLock);
                ids.insert (alive.back()->globalParamList.getParameter (GlobalParamList::idIndex).getText());
                namesEverUsed.insert (alive.back()->getInstanceName());
            }

            {
                const RecursiveMutex::ScopedLock sl (registryLock);
                std::set<juce::String> names;

                for (auto* processor : instanceRegistry)
                    if (! names.insert (processor->getInstanceName()).second)
                        duplicateSeen = true;
            }

            if (alive.size() > 3)
                alive.pop_front();
        }
    };

    std::thread broadcaster ([&] {
        bool on = false;

        while (constructing)
        {
            broadcastControlToInstances (on = ! on);
            std::this_thread::yield();
        }
    });

    std::vector<std::thread> workers;

    for (int i = 0; i < threadCount; ++i)
        workers.emplace_back (worker);

    for (auto& thread : workers)
        thread.join();

    constructing = false;
    broadcaster.join();

    EXPECT_FALSE (duplicateSeen);
    EXPECT_EQ (ids.size(), 1u) << "every instance shares the one stored id";
    EXPECT_LE (namesEverUsed.size(), (size_t) threadCount * 4);

    {
        const RecursiveMutex::ScopedLock sl (registryLock);
        EXPECT_TRUE (instanceRegistry.empty());
    }
    {
        const RecursiveMutex::ScopedLock sl (learnControllerRegistryLock);
        EXPECT_TRUE (learnControllerRegistry.empty());
    }
    {
        const RecursiveMutex::ScopedLock sl (liveEditorRegistryLock);
        EXPECT_TRUE (liveEditorRegistry.empty());
    }
    {
        const RecursiveMutex::ScopedLock sl (productSettingsAccessLock);
        EXPECT_EQ (productSettingsDocument(), nullptr) << "released by the last processor";
    }
}
} // namespace
