// The editor's version lookup against a loopback server, the update banner and the settings
// dialog's update status.

#include "support/LoopbackHttpServer.h"
#include "ui/frame/ControlEvents.h"
#include "ui/frame/EditorTestSupport.h"
#include "ui/frame/ExternalLinks.h"
#include "ui/frame/MakerAddresses.h"
#include "ui/overlays/InfoBanner.h"
#include "ui/overlays/SettingsOverlay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

// The file's own names stay its own when it is compiled in a batch with others.
namespace sarnivoEditorUpdateCheckTest
{
using namespace editortest;

namespace
{
// The loopback server's address is stored before the editor is built, so a lookup that reads the
// setting goes to this machine. The timer thread is stopped straight after construction, because
// the tests count requests and would be upset by one they didn't start themselves.
class EditorUpdateCheck : public SarnivoEditorTest
{
public:
    EditorUpdateCheck()
    {
        store ("addresses", "store_server", server.getAddress());
        editor = std::make_unique<BaseEditor> (processor);
        editor->stopTimerThread();
    }

    // The body runs before the members are destroyed, so the editor goes while the server it may
    // still be talking to stands.
    ~EditorUpdateCheck() override { editor.reset(); }

    /** Runs one lookup to its end. */
    void lookUp()
    {
        // The count is taken before the lookup starts and compared with a later one, so the helper
        // works however many requests came earlier. The assertions return from this helper alone:
        // a timeout is recorded as a failure, but the calling test goes on.
        const int before = server.getRequestCount();
        editor->checkForUpdate();
        ASSERT_TRUE (testenv::waitUntil ([&] { return server.getRequestCount() > before; }));
        // The answer is delivered under the message-manager lock: the loop has to run for it.
        ASSERT_TRUE (testenv::pumpMessagesUntil ([&] { return ! lookupRunning(); }, 20000));
    }

    bool lookupRunning() { return editor->isLookupRunning(); }

    // Flips the toggle silently, then calls the handler directly, so the handler's work is done
    // before this returns. The result is null when the current overlay is missing or of another
    // type, which is why callers assert on it before use.
    SettingsOverlay* openSettings()
    {
        editor->settingsButton.setToggleState (! editor->settingsButton.getToggleState(), juce::dontSendNotification);
        editor->buttonClicked (&editor->settingsButton);
        return dynamic_cast<SettingsOverlay*> (editor->getCurrentOverlay());
    }

    // Declared before the editor, so it is built first, when the constructor needs its address,
    // and destroyed last.
    testenv::LoopbackHttpServer server;
    std::unique_ptr<BaseEditor> editor;
};

TEST_F (EditorUpdateCheck, ANewerVersionFromTheServerIsStoredAndOffered)
{
    server.respondWith (200, "1.4.0");

    lookUp();

    EXPECT_EQ (server.getLastRequestLine(), "GET /api/version.php?p=Ferrowin HTTP/1.1");
    EXPECT_EQ (setting ("last_update_check", "version"), "1.4.0");
    // The time is stored as text holding milliseconds, hence the conversion to a 64-bit integer. A
    // minute either way leaves room for a slow run and still rules out an empty value, which reads
    // as zero.
    EXPECT_NEAR ((double) setting ("last_update_check", "time").getLargeIntValue(), (double) juce::Time::currentTimeMillis(),
                 60000.0);
    EXPECT_TRUE (editor->updateAvailable);
    EXPECT_EQ (editor->getLatestVersion(), "1.4.0");
}

// Nothing is sent here, only the address is built. An empty setting falls back to the default
// host, a bare host gets https, outer spaces and a trailing slash are dropped, and a scheme
// already present is kept with its own capitals.
TEST_F (EditorUpdateCheck, QueryAddressFromTheServerSetting)
{
    const std::pair<const char*, const char*> cases[] = {
        { "", "https://store.sarnivo.example/api/version.php?p=Ferrowin" },
        { "store.example.com", "https://store.example.com/api/version.php?p=Ferrowin" },
        { " store.example.com:8443 ", "https://store.example.com:8443/api/version.php?p=Ferrowin" },
        { "http://127.0.0.1:8080/", "http://127.0.0.1:8080/api/version.php?p=Ferrowin" },
        { "HTTPS://staging.example.com", "HTTPS://staging.example.com/api/version.php?p=Ferrowin" },
    };

    // The bound name hides the fixture's server inside this loop; here it is the text of the
    // setting.
    for (const auto& [server, query] : cases)
    {
        SCOPED_TRACE (server);
        store ("addresses", "store_server", server);
        EXPECT_EQ (makerAddresses::versionQuery (processor.paramController, "Ferrowin").toString (true), query);
    }
}

TEST_F (EditorUpdateCheck, ServerRepliesAsTheOpenSettingsDialogShowsThem)
{
    struct Case
    {
        const char* name;
        // The server is passed in, so the table's functions capture nothing and can be set up
        // before any case runs.
        std::function<void (testenv::LoopbackHttpServer&)> serve;
        const char* status;
        const char* stored;
    };

    const char* upToDate = "Product is up to date.\nSearched for updates just a moment ago.";
    // The first seven replies are failures and leave the stored 1.3.8 alone. An empty body counts
    // as one although its status is 200, and the message then shows that 200. White space around a
    // version is ignored: " 1.4.0\n" is stored as "1.4.0".
    const Case cases[] = {
        { "404", [] (auto& s) { s.respondWith (404, "1.4.0"); }, "Can't check update, http error status: 404\n", "1.3.8" },
        { "empty body", [] (auto& s) { s.respondWith (200, ""); }, "Can't check update, http error status: 200\n", "1.3.8" },
        { "10 MB body", [] (auto& s) { s.respondWithLargeBody (200, 10 * 1024 * 1024); },
          "Can't check update, the reply is not a version number\n", "1.3.8" },
        { "HTML", [] (auto& s) { s.respondWith (200, "<html><body>Bad gateway</body></html>"); },
          "Can't check update, the reply is not a version number\n", "1.3.8" },
        { "cut short", [] (auto& s) { s.respondCutShort ("1", 5, false); }, "Can't check update, the reply was cut short\n",
          "1.3.8" },
        { "redirect to ftp", [] (auto& s) { s.redirect ("/api", "ftp://127.0.0.1/version"); },
          "Can't check update, the server redirected to an unsafe address\n", "1.3.8" },
        { "Unknown", [] (auto& s) { s.respondWith (200, "Unknown product"); },
          "Can't check update, the server knows no version of this product\n", "1.3.8" },
        { "1.3.8", [] (auto& s) { s.respondWith (200, "1.3.8"); }, upToDate, "1.3.8" },
        { "1.3.8 and a line end", [] (auto& s) { s.respondWith (200, "1.3.8\r\n"); }, upToDate, "1.3.8" },
        { "1.4.0 and a line end", [] (auto& s) { s.respondWith (200, " 1.4.0\n"); },
          "A product update is available!\nPlease download version 1.4.0", "1.4.0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from the same state, a known version and no time of a last check, which
        // gives the "Haven't searched" text asserted below. The editor has to take the stored
        // values in again before the dialog opens.
        store ("last_update_check", "version", "1.3.8");
        store ("last_update_check", "time", "");
        editor->refreshUpdateState();
        auto* settings = openSettings();
        ASSERT_NE (settings, nullptr);
        ASSERT_EQ (settings->getUpdateStatusText(), "Haven't searched for updates yet");
        EXPECT_FALSE (settings->downloadLatestButton.isEnabled());
        // Overwrites the redirect an earlier case may have set, so that it can't answer in place
        // of this case's reply.
        server.redirect ({}, {});
        c.serve (server);

        // As the user starts it: the page says "Searching..." until the lookup ends.
        const int before = server.getRequestCount();
        // The click is only posted here and handled once messages run. Until then no lookup is
        // running, so waiting for that alone would succeed at once; the higher request count shows
        // that this lookup really began.
        settings->checkForUpdatesButton.triggerClick();
        ASSERT_TRUE (testenv::pumpMessagesUntil ([&] { return server.getRequestCount() > before && ! lookupRunning(); },
                                                 20000));
        // Leaves time for messages still queued when the lookup ended, so the text is read after
        // the dialog has been updated.
        pump (50);

        EXPECT_EQ (settings->getUpdateStatusText(), c.status);
        EXPECT_EQ (setting ("last_update_check", "version"), c.stored);
        // Holds the editor's flag to the stored version: 1.3.8 means nothing newer, 1.4.0 means an
        // update.
        EXPECT_EQ (editor->updateAvailable, juce::String (c.stored) == "1.4.0");
    }
}

TEST_F (EditorUpdateCheck, AnUnreachableServerIsStatusZero)
{
    // Replaces the fixture's address with a loopback port nobody listens on, so the connection
    // itself fails and there is no HTTP status to report.
    store ("addresses", "store_server", "http://127.0.0.1:" + juce::String (testenv::LoopbackHttpServer::unusedPort()));
    store ("last_update_check", "version", "1.4.0");
    auto* settings = openSettings();
    ASSERT_NE (settings, nullptr);

    editor->checkForUpdate();
    // No request reaches the fixture's server, so its count can't tell when the lookup is over;
    // the dialog's text is watched instead.
    ASSERT_TRUE (testenv::pumpMessagesUntil ([&] { return settings->getUpdateStatusText().startsWith ("Can't"); }, 20000));

    EXPECT_EQ (settings->getUpdateStatusText(), "Can't check update, http error status: 0\n");
    EXPECT_EQ (setting ("last_update_check", "version"), "1.4.0");
}

TEST_F (EditorUpdateCheck, TheStatusAgeFollowsTheDialogsClock)
{
    server.respondWith (200, "1.3.8");
    lookUp();
    auto* settings = openSettings();
    ASSERT_NE (settings, nullptr);
    const auto checkedAt = setting ("last_update_check", "time").getLargeIntValue();

    // The clock is set relative to the stored time, which makes the age exact however slowly the
    // test runs. 90000 ms is a minute and a half and is shown as 1 minute, so the age is cut off,
    // not rounded up.
    settings->clock = [checkedAt] { return checkedAt + 90000; };
    settings->refreshUpdateStatus ({});
    EXPECT_EQ (settings->getUpdateStatusText(), "Product is up to date.\nSearched for updates 1 minute(s) ago.");

    // 45 × 86400000 is 3888000000, more than a 32-bit int holds, hence the LL. An age of this
    // length is still given in days.
    settings->clock = [checkedAt] { return checkedAt + 45LL * 86400000; };
    settings->refreshUpdateStatus ({});
    EXPECT_EQ (settings->getUpdateStatusText(), "Product is up to date.\nSearched for updates 45 day(s) ago.");

    // With nothing to download the button stays in its place, greyed out.
    EXPECT_TRUE (settings->downloadLatestButton.isVisible());
    EXPECT_FALSE (settings->downloadLatestButton.isEnabled());

    // A newer version is put in the settings without a lookup. The editor refreshes its state
    // first, then the dialog refreshes its text and button.
    store ("last_update_check", "version", "1.4.0");
    editor->refreshUpdateState();
    settings->refreshUpdateStatus ({});
    EXPECT_EQ (settings->getUpdateStatusText(), "A product update is available!\nPlease download version 1.4.0");
    EXPECT_TRUE (settings->downloadLatestButton.isEnabled());
    EXPECT_TRUE (settings->downloadLatestButton.isVisible());
}

//==============================================================================
// The lookup's thread against the editor's lifetime (run under the thread sanitizer as well).
class EditorUpdateCheckThreading : public EditorUpdateCheck
{
};

TEST_F (EditorUpdateCheckThreading, TwoChecksInQuickSuccessionMakeOneQuery)
{
    // The reply is held back so that the first lookup stays under way during the whole test; had
    // it ended, a later check would rightly send a second request.
    server.hangAfterAccepting();

    auto* settings = openSettings();
    ASSERT_NE (settings, nullptr);

    // Both clicks are posted before the loop runs, so they are handled one right after the other.
    // The direct call below adds a third attempt once the request has arrived.
    settings->checkForUpdatesButton.triggerClick();
    settings->checkForUpdatesButton.triggerClick();
    ASSERT_TRUE (testenv::pumpMessagesUntil ([&] { return server.getRequestCount() >= 1; }, 20000));
    editor->checkForUpdate();
    // The condition is never true, so this pumps for the full 300 ms and gives an unwanted second
    // request time to show up. The result is ignored because the timeout is intended.
    testenv::pumpMessagesUntil ([] { return false; }, 300);
    EXPECT_EQ (server.getRequestCount(), 1);
    EXPECT_TRUE (lookupRunning());
}

TEST_F (EditorUpdateCheckThreading, TheEditorClosesAtOnceWhileTheServerNeverAnswers)
{
    server.hangAfterAccepting();
    editor->checkForUpdate();
    // Waits for the request to arrive, so the editor is deleted with a lookup truly in progress
    // and not one that has yet to start.
    ASSERT_TRUE (testenv::waitUntil ([&] { return server.getRequestCount() == 1; }));

    const auto begin = std::chrono::steady_clock::now();
    editor.reset();
    const auto took = std::chrono::steady_clock::now() - begin;

    EXPECT_LT (std::chrono::duration_cast<std::chrono::milliseconds> (took).count(), 1000);

    // The given-up lookup has ended with the editor, stores nothing and touches no editor.
    EXPECT_TRUE (testenv::noThreadLeftNamed ("url"));
    EXPECT_EQ (setting ("last_update_check", "time"), "");
}

//==============================================================================
class UpdateBanner : public EditorUpdateCheck
{
public:
    // The launcher is shared state outside the fixture, so the one it replaces is kept for the
    // destructor. The replacement notes the last argument, the address, and reports success, so no
    // browser opens. The list it writes to is declared before the saved launcher and so exists by
    // the time the new one is installed.
    UpdateBanner()
        : previous (setLinkLauncher ([this] (const juce::StringArray& arguments)
                                     {
                                         launches.add (arguments[arguments.size() - 1]);
                                         return true;
                                     }))
    {
        editor->setSize (650, 328);
        editor->showUpdateBanner ("1.4.0");
    }

    // The installed launcher holds a pointer to this fixture and must be gone before the fixture
    // is.
    ~UpdateBanner() override { setLinkLauncher (previous); }

    // Sends just the mouse-up, at a fixed height of 10, then pumps so that work posted by it gets
    // done. The banner must exist, which the tests assert between releases.
    void release (float x)
    {
        editor->banner->mouseUp (controlevents::at (*editor->banner, { x, 10.0f }));
        pump (100);
    }

    juce::StringArray launches;
    LinkLauncher previous;
};

TEST_F (UpdateBanner, ClickingTheTextOpensTheProductPageAndKeepsTheBanner)
{
    ASSERT_EQ (editor->banner->getBounds(), juce::Rectangle<int> (0, 0, 650, 28));
    EXPECT_EQ (editor->banner->getCloseButton().getBounds(), juce::Rectangle<int> (627, 3, 20, 22));
    release (100.0f);

    // Comparing with a one-entry list checks the address and that it was launched exactly once.
    EXPECT_EQ (launches, juce::StringArray (makerAddresses::productPage (processor.paramController)));
    ASSERT_NE (editor->banner, nullptr);

    // The strip by the cross does nothing.
    release ((float) editor->banner->getWidth() - 30.0f);
    EXPECT_EQ (launches.size(), 1);
    ASSERT_NE (editor->banner, nullptr);

    // The release at 620 was 7 pixels left of the cross and opened nothing. The cross itself
    // removes the banner, and the launch count stays at one.
    editor->banner->getCloseButton().triggerClick();
    pump (100);
    EXPECT_EQ (editor->banner, nullptr);
    EXPECT_EQ (launches.size(), 1);
}

TEST_F (UpdateBanner, TheStripByTheCrossGrowsWithTheCross)
{
    // Releases left of the cross by so many pixels at 100%, in the interface's scale.
    const struct
    {
        float scale;
        int crossWidth;
    } cases[] = { { 1.0f, 20 }, { 1.25f, 25 }, { 1.5f, 30 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        editor->setUIScale (c.scale);
        ASSERT_NE (editor->banner, nullptr);
        // Read again after each change of scale, since both the place and the width of the cross
        // depend on it.
        const auto cross = editor->banner->getCloseButton().getBounds();
        ASSERT_EQ (cross.getWidth(), c.crossWidth);
        launches.clear();

        // A near miss of the cross does nothing.
        for (const float beside : { 1.0f, 5.0f, 10.0f })
            release ((float) cross.getX() - beside * c.scale);

        EXPECT_EQ (launches.size(), 0);

        // At 100% the cross starts at 627: releases at 626, 622 and 617 open nothing, one at 613
        // does. The dead strip therefore ends between 10 and 14 pixels, times the scale.
        release ((float) cross.getX() - 14.0f * c.scale);
        EXPECT_EQ (launches.size(), 1);
        ASSERT_NE (editor->banner, nullptr);
    }
}

TEST_F (UpdateBanner, WithoutAnOpenerTheUserIsToldAndCanCopyTheAddress)
{
    // Takes the place of the fixture's recording launcher and reports failure. The destructor
    // still restores the launcher that was there before the fixture.
    setLinkLauncher ([] (const juce::StringArray&) { return false; });
    // A known text on the clipboard means the later comparison passes only if the click really
    // copied the address.
    juce::SystemClipboard::copyTextToClipboard ("before");
    release (100.0f);

    const auto address = makerAddresses::productPage (processor.paramController);
    ASSERT_NE (editor->banner, nullptr);
    EXPECT_EQ (editor->banner->getText(), "No web browser opened. Click to copy the address: " + address);
    EXPECT_EQ (editor->getUnopenedLink(), address);

    // The same click now copies, because the failed opening changed what the banner offers.
    release (100.0f);
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), address);
    ASSERT_NE (editor->banner, nullptr);
    EXPECT_EQ (editor->banner->getText(), "Address copied: " + address);
}

TEST (UpdateBannerLayout, CloseCrossByScale)
{
    struct Case
    {
        float scale;
        int width, height;
        juce::Rectangle<int> cross;
    };

    // Widths are 650 times the scale, rounded: 812.5 becomes 813. At 1.25 the cross ends at 784 +
    // 25 = 809, which leaves 4 pixels to the right edge.
    const Case cases[] = {
        { 1.0f, 650, 28, { 627, 3, 20, 22 } },
        { 1.25f, 813, 35, { 784, 4, 25, 27 } },
        { 1.5f, 975, 42, { 940, 5, 30, 33 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        InfoBanner banner (juce::Colour (0xff9acd32), "Version 1.4.0 now available!", "updateNotificationBanner_download", 0);
        banner.setBounds (0, 0, c.width, c.height);
        banner.setScale (c.scale);
        // Setting the bounds laid the banner out before the scale was known, so the layout is run
        // again.
        banner.resized();
        EXPECT_EQ (banner.getCloseButton().getBounds(), c.cross);
    }
}
} // namespace
} // namespace sarnivoEditorUpdateCheckTest
