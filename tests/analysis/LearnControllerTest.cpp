/*
 * Drives the learn controller through the life of its worker thread, then queries the controller
 * that a processor owns. In the threaded tests, operation 0 blocks inside RecordingController
 * until the test sets released, which gives the test a fixed moment to queue more requests, stop
 * the thread or destroy the controller. The handshake runs one way at a time: the worker sets
 * holding, the test acts, the test sets released, and isBusy returning to 0 marks the end. The
 * remaining tests use the fixture's processor directly and check instance lookup, audio formats
 * and the controls of each operation.
 */
#include "analysis/LearnController.h"
#include "analysis/SarnivoTemplateLearnController.h"
#include "core/ProcessRegistries.h"
#include "core/ProductSettings.h"
#include "core/SarnivoTemplateAudioProcessor.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
/** Records the operations it runs; an operation of id 0 holds "learn" until released. */
class RecordingController : public SarnivoTemplateLearnController
{
public:
    using SarnivoTemplateLearnController::SarnivoTemplateLearnController;
    // Stops the thread while this class is still whole. Left to the base destructor, the worker
    // could still be inside performOperation() after lock and operations were gone.
    ~RecordingController() override { stopLearnThread(); }

    void performOperation (int operation, const OperationParams& params) override
    {
        {
            // Held for the push alone. If it also covered the wait below, ran() would block the
            // test for as long as operation 0 holds.
            const std::lock_guard<std::mutex> sl (lock);
            operations.push_back ({ operation, params.values[0] });
        }

        if (operation == 0)
        {
            // Set after the operation is recorded and before the wait, so a test that sees it true
            // knows that whatever it requests next arrives during operation 0.
            holding = true;

            // released stays true once set, so a controller holds just once. A test must set it
            // before the controller goes away, because stopping waits for this loop to end.
            while (! released)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        // Asked last, after the hold, so requests made while the operation was blocked count
        // against it.
        lastWasCurrent = isRunningRequestCurrent() ? 1 : 0;
    }

    std::vector<std::pair<int, double>> ran()
    {
        // Hands out a copy made under the lock, so a test can compare it while the worker appends.
        const std::lock_guard<std::mutex> sl (lock);
        return operations;
    }

    // Atomic because one thread writes them while the other polls.
    std::atomic<bool> holding { false }, released { false };
    /** Whether the last operation was still the newest request when it finished (-1: none ran). */
    std::atomic<int> lastWasCurrent { -1 };

private:
    std::mutex lock;
    std::vector<std::pair<int, double>> operations;
};

OperationParams paramsWith (double first)
{
    // Fills the one slot that RecordingController records, so the number tells requests apart in
    // ran().
    OperationParams params;
    params.values[0] = first;
    return params;
}

class LearnControllerTest : public ::testing::Test
{
protected:
    // A member is constructed before this body runs and destroyed after the destructor's body, so
    // both releases happen while processor exists.
    LearnControllerTest() { releaseProductSettingsDocument(); }
    ~LearnControllerTest() override { releaseProductSettingsDocument(); }

    SarnivoTemplateAudioProcessor processor;
};

//==============================================================================
TEST_F (LearnControllerTest, AControllerIsRegisteredAndIdleUntilItsFirstRequest)
{
    auto controller = std::make_unique<RecordingController> (processor);
    EXPECT_FALSE (controller->isThreadRunning());
    EXPECT_EQ (controller->isBusy.load(), 0);

    {
        const RecursiveMutex::ScopedLock sl (learnControllerRegistryLock);
        EXPECT_EQ (learnControllerRegistry.count (controller.get()), 1u);
    }

    // Never started: destruction does not wait for anything.
    const RecursiveMutex::ScopedLock sl (learnControllerRegistryLock);
    // Compared with itself rather than a fixed number, since the fixture's processor has a learn
    // controller of its own.
    const auto registered = learnControllerRegistry.size();
    // The registry lock stays held across the reset, so no other thread can change the size
    // between the two reads. It is recursive, so this same thread may take it again during
    // destruction.
    controller.reset();
    EXPECT_EQ (learnControllerRegistry.size(), registered - 1);
}

TEST_F (LearnControllerTest, RequestsArrivingDuringAnOperationCollapseIntoTheNewest)
{
    RecordingController controller (processor);

    controller.requestOperation (0, paramsWith (1.0));
    ASSERT_TRUE (testenv::waitUntil ([&] { return controller.holding.load(); }));
    EXPECT_TRUE (controller.isThreadRunning());
    EXPECT_EQ (controller.isBusy.load(), 1);

    // Request 2 is still waiting when request 3 arrives and takes its place, so ran() ends as { 0,
    // 1.0 }, { 3, 3.0 } with no trace of 2.
    controller.requestOperation (2, paramsWith (2.0));
    controller.requestOperation (3, paramsWith (3.0));
    controller.released = true;

    // Two recorded operations are not enough to go on: an operation records itself at its start,
    // so the busy flag must also have cleared.
    ASSERT_TRUE (testenv::waitUntil ([&] { return controller.ran().size() == 2 && controller.isBusy.load() == 0; }));
    EXPECT_EQ (controller.ran(), (std::vector<std::pair<int, double>> { { 0, 1.0 }, { 3, 3.0 } }));
}

TEST_F (LearnControllerTest, ResultsOfSupersededRequestsAreNotCurrentAndTheBusyFlagStillClears)
{
    for (const bool supersede : { false, true })
    {
        // A new controller for each round, because released cannot hold a second time.
        RecordingController controller (processor);
        controller.requestOperation (0, paramsWith (1.0));
        ASSERT_TRUE (testenv::waitUntil ([&] { return controller.holding.load(); }));

        if (supersede)
        {
            // Operation 2 still runs after being superseded, which is why two runs are expected
            // below. It finishes as not current, so lastWasCurrent ends at 0.
            controller.requestOperation (2, paramsWith (2.0));
            controller.supersedeRequests();
        }
        controller.released = true;

        const size_t runs = supersede ? 2u : 1u;
        ASSERT_TRUE (testenv::waitUntil ([&] { return controller.ran().size() == runs && controller.isBusy.load() == 0; }));
        EXPECT_EQ (controller.lastWasCurrent.load(), supersede ? 0 : 1);
    }
}

TEST_F (LearnControllerTest, StoppingWaitsForTheOperationInProgress)
{
    RecordingController controller (processor);
    controller.requestOperation (0, paramsWith (1.0));
    ASSERT_TRUE (testenv::waitUntil ([&] { return controller.holding.load(); }));

    // Stopping blocks its caller, so it runs on another thread and leaves this one free to release
    // the operation.
    auto stopped = std::async (std::launch::async, [&] { controller.stopLearnThread(); });

    // Past the second JUCE would otherwise wait before killing the thread.
    EXPECT_EQ (stopped.wait_for (std::chrono::milliseconds (1500)), std::future_status::timeout);
    controller.released = true;
    stopped.wait();

    EXPECT_FALSE (controller.isThreadRunning());
    EXPECT_EQ (controller.isBusy.load(), 0);
}

TEST_F (LearnControllerTest, DestructionWaitsForTheOperationInProgress)
{
    auto controller = std::make_unique<RecordingController> (processor);
    // Taken before the reset, since the unique_ptr is already null while its object is being
    // destroyed. The flag itself stays valid: destruction cannot finish until it is set.
    auto& released = controller->released;
    controller->requestOperation (0, paramsWith (1.0));
    ASSERT_TRUE (testenv::waitUntil ([&] { return controller->holding.load(); }));

    std::atomic<bool> destroyed { false };
    auto destruction = std::async (std::launch::async, [&]
    {
        controller.reset();
        destroyed = true;
    });

    EXPECT_EQ (destruction.wait_for (std::chrono::milliseconds (1500)), std::future_status::timeout);
    EXPECT_FALSE (destroyed.load());
    released = true;
    destruction.wait();
    EXPECT_TRUE (destroyed.load());
}

TEST_F (LearnControllerTest, OtherInstancesAreFoundByNameWithTheirLearnData)
{
    SarnivoTemplateAudioProcessor other;
    const auto ownName = processor.getInstanceName();
    const auto otherName = other.getInstanceName();
    ASSERT_NE (ownName, otherName);

    const auto names = processor.learnController.getOtherInstanceNames();
    EXPECT_TRUE (names.contains (otherName));
    EXPECT_FALSE (names.contains (ownName));

    EXPECT_FALSE (processor.learnController.hasPluginInstanceLearnData (otherName));
    // Set on the other processor directly, so the answer changing from false to true shows that
    // the flag is read at the time of the call.
    other.hasLearnData = true;
    EXPECT_TRUE (processor.learnController.hasPluginInstanceLearnData (otherName));

    // Its own name, or no instance of that name, has none.
    processor.hasLearnData = true;
    // With its own flag on, a false here can come only from excluding itself, not from a lack of
    // data.
    EXPECT_FALSE (processor.learnController.hasPluginInstanceLearnData (ownName));
    EXPECT_FALSE (processor.learnController.hasPluginInstanceLearnData ("nobody"));
}

TEST_F (LearnControllerTest, TheProductControllerReadsTheBasicAudioFormats)
{
    auto& formats = processor.learnController.getAudioFormatManager();
    EXPECT_NE (formats.findFormatForFileExtension ("wav"), nullptr);
    EXPECT_NE (formats.findFormatForFileExtension ("aiff"), nullptr);
    EXPECT_EQ (processor.learnController.getCachedResultCount(), 0u);
}

TEST_F (LearnControllerTest, OperationsSectionsAndTheControlsThatApply)
{
    auto& controller = processor.learnController;
    EXPECT_EQ (controller.getOperationNames(), (juce::StringArray { "Match Reference", "Deresonate", "Deresonate by Reference", "Auto HP/LP" }));
    EXPECT_EQ (controller.getSectionNames(), (juce::StringArray { "LF", "MF", "HF", "Tilt", "", "HP", "LP" }));

    for (const auto* section : { "", "LF", "MF", "HF", "Tilt", "hp", "lp" })
        EXPECT_TRUE (controller.sectionHasGain (section)) << section;
    // Case matters: "hp" and "lp" in the loop above count as having gain, while "HP" and "LP" do
    // not.
    EXPECT_FALSE (controller.sectionHasGain ("HP"));
    EXPECT_FALSE (controller.sectionHasGain ("LP"));

    // Indices follow getOperationNames(): 0 is "Match Reference" and 2 is "Deresonate by
    // Reference".
    EXPECT_TRUE (controller.operationNeedsReference (0));
    EXPECT_FALSE (controller.operationNeedsReference (1));
    EXPECT_TRUE (controller.operationNeedsReference (2));
    EXPECT_FALSE (controller.operationNeedsReference (3));
    EXPECT_TRUE (controller.canShowReferenceOnMainDisplay());

    // Which of the 37 flags each operation leaves off.
    const auto clearedFlags = [&controller] (int operation)
    {
        OperationControls controls;
        controller.getDefaultOperationControls (operation, controls);
        std::vector<int> cleared;

        for (int i = 0; i < OperationParams::numValues; ++i)
            if (! controls.flags[(size_t) i])
                cleared.push_back (i);

        return cleared;
    };

    EXPECT_EQ (clearedFlags (0), std::vector<int> {});
    EXPECT_EQ (clearedFlags (1), (std::vector<int> { 3, 7, 8, 9 }));
    EXPECT_EQ (clearedFlags (2), (std::vector<int> { 3, 7, 8, 9 }));
    EXPECT_EQ (clearedFlags (3), (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7 }));
    // 9 lies beyond the four operations, and such an index leaves every flag on.
    EXPECT_EQ (clearedFlags (9), std::vector<int> {});

    // The flat default reference has no loudness to match.
    controller.resetReference();
    EXPECT_EQ (clearedFlags (0), std::vector<int> { 3 });
}
} // namespace
