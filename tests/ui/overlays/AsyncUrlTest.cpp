/*
 * Runs AsyncUrl against an HTTP server on the loopback interface and checks what its listeners
 * hear, in which order, and what state the fetcher keeps. Most tests prepare the server's reply,
 * start a fetch and pump the message loop until the fetch thread has ended, because results are
 * delivered through that loop. The threading tests hold a fetch at a known point instead, then
 * start again, cancel or destroy its owner. Replacing the name lookup affects all fetchers, so a
 * guard object puts the system's lookup back. The remaining tests cover redirect targets, text
 * decoding and the loaded network library.
 */
#include "support/LoopbackHttpServer.h"
#include "support/TestEnvironment.h"
#include "ui/overlays/AsyncUrl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

// The file's own names stay its own when it is compiled in a batch with others.
namespace asyncUrlTest
{

namespace
{
/** Writes down every callback, in order. */
struct RecordingListener : public AsyncUrl::Listener
{
    // Several listeners can share one log, which makes their relative order visible; the name
    // tells their entries apart. The log is held by reference and must outlive the listener.
    explicit RecordingListener (std::vector<juce::String>& sharedLog, const juce::String& nameToLog = {})
        : log (sharedLog), name (nameToLog)
    {
    }

    void urlLoaded (AsyncUrl* source, const juce::String& text) override
    {
        log.push_back (name + "loaded:" + text);

        // Unregisters from inside the callback, while the fetcher is still going through its
        // listeners.
        if (removeSelfOnCall)
            source->removeListener (this);
    }

    void urlFailed (AsyncUrl*, const juce::String& status) override { log.push_back (name + "failed:" + status); }

    void imageLoaded (AsyncUrl*, const juce::Image& loaded) override
    {
        // Logged for a null image as well; the stored image tells the two apart.
        log.push_back (name + "image");
        image = loaded;
    }

    std::vector<juce::String>& log;
    juce::String name;
    juce::Image image;
    bool removeSelfOnCall = false;
};

// Gives each test a fresh server, log and fetcher, with one unnamed listener registered before any
// the test adds.
class AsyncUrlTest : public ::testing::Test
{
protected:
    AsyncUrlTest() { fetcher.addListener (&listener); }

    juce::URL address (const juce::String& path = "/api/version.php") const
    {
        return juce::URL (server.getAddress() + path).withParameter ("p", "Ferrowin");
    }

    /** Starts a text fetch and runs the message loop until it has reported. */
    void fetch (const juce::URL& url)
    {
        // The log may hold entries of earlier fetches, so only growth shows that this one
        // reported.
        const auto before = log.size();
        // A failed ASSERT leaves only this helper, not the calling test, so callers check the log
        // themselves.
        ASSERT_TRUE (fetcher.start (url, AsyncUrl::textMode));
        ASSERT_TRUE (testenv::pumpMessagesUntil ([&] { return ! fetcher.isThreadRunning(); }, 20000));
        ASSERT_GT (log.size(), before);
    }

    testenv::LoopbackHttpServer server;
    std::vector<juce::String> log;
    RecordingListener listener { log };
    // Declared last and so destroyed first, while the listener, the log and the server it works
    // with still exist.
    AsyncUrl fetcher;
};

//==============================================================================
TEST_F (AsyncUrlTest, RepliesAreReportedByStatusAndBody)
{
    struct Case
    {
        int status;
        // A std::string, because a body may contain a NUL byte.
        std::string body;
        const char* expected;
    };

    // In the last case the length 14 is 5 characters, the NUL and 8 more; the text reported ends
    // at the NUL.
    const Case cases[] = {
        { 200, "1.4.0", "loaded:1.4.0" },
        { 404, "1.4.0", "failed:404" },         // a body does not make an error page a reply
        { 500, "", "failed:500" },
        { 200, "", "failed:200" },              // no body: nothing to report as loaded
        { 204, "", "failed:204" },
        { 302, "1.4.0", "loaded:1.4.0" },       // a redirect without a target: its body stands
        { 200, std::string ("1.4.0\0trailing", 14), "loaded:1.4.0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.status);
        server.respondWith (c.status, c.body);
        log.clear();

        fetch (address());

        ASSERT_EQ (log.size(), 1u);
        EXPECT_EQ (log[0], c.expected);
        // The status is kept whatever was reported: an empty 200 reply fails, yet still reads 200.
        EXPECT_EQ (fetcher.getStatusCode(), c.status);
    }

    // Shows that the parameter added by address() reaches the server as a query string.
    EXPECT_EQ (server.getLastRequestLine(), "GET /api/version.php?p=Ferrowin HTTP/1.1");
}

TEST_F (AsyncUrlTest, RepliesThatDoNotArriveWholeFail)
{
    struct Case
    {
        const char* name;
        // Puts the server into the misbehaviour this case is about.
        std::function<void (testenv::LoopbackHttpServer&)> serve;
        AsyncUrl::Failure failure;
        // The status received before the failure; 0 when the headers never came to an end.
        int status;
        // Set where the overall deadline, not the stall limit, has to end the fetch.
        bool deadlineFirst = false;
    };

    const Case cases[] = {
        // Read only as far as a version can reach, and then refused.
        { "10 MB", [] (auto& s) { s.respondWithLargeBody (200, 10 * 1024 * 1024); }, AsyncUrl::Failure::tooLong, 200 },
        { "dropped after one byte", [] (auto& s) { s.respondCutShort ("1", 5, false); },
          AsyncUrl::Failure::cutShort, 200 },
        { "stalled after one byte", [] (auto& s) { s.respondCutShort ("1", 5, true); }, AsyncUrl::Failure::cutShort, 200 },
        // Header bytes do not count against the stall limit: only the deadline ends this one.
        { "headers trickling", [] (auto& s) { s.trickleHeaders(); }, AsyncUrl::Failure::timedOut, 0, true },
        { "redirect to another scheme", [] (auto& s) { s.redirect ("/api", "ftp://127.0.0.1/version"); },
          AsyncUrl::Failure::refusedRedirect, 302 },
        { "redirect to a file", [] (auto& s) { s.redirect ("/api", "file:///etc/hostname"); },
          AsyncUrl::Failure::refusedRedirect, 302 },
        { "redirect loop", [] (auto& s) { s.redirect ("/api", "/api/version.php"); }, AsyncUrl::Failure::refusedRedirect, 302 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The server is shared by the cases, so a redirect left by an earlier one is replaced
        // first.
        server.redirect ({}, {});
        c.serve (server);
        log.clear();

        // Shortened time-outs; where the deadline comes first, the fetch must end at it.
        const int deadlineMs = c.deadlineFirst ? 1500 : 10000;
        // With 4000 against 1500 the deadline strikes first; with 1000 against 10000 the stall
        // limit does.
        fetcher.setTimeouts (c.deadlineFirst ? 4000 : 1000, deadlineMs);

        const auto begin = std::chrono::steady_clock::now();
        fetch (address());
        const auto took = std::chrono::steady_clock::now() - begin;

        ASSERT_EQ (log.size(), 1u);
        EXPECT_EQ (log[0], "failed:" + juce::String (c.status));
        EXPECT_EQ (fetcher.getFailure(), c.failure);
        // The part that did arrive, such as the single byte "1", must not show up as a result.
        EXPECT_TRUE (fetcher.getResultText().isEmpty());
        // The bound is 1500 + 1000 = 2500 ms for the deadline case, still below its stall limit of
        // 4000, so only the deadline can have ended it in time. For the other cases it is 3500 +
        // 1000 = 4500 ms.
        EXPECT_LT (std::chrono::duration_cast<std::chrono::milliseconds> (took).count(), juce::jmin (deadlineMs, 3500) + 1000);
    }
}

TEST_F (AsyncUrlTest, RedirectsAreFollowedToTheirTarget)
{
    server.respondWith (200, "1.4.0");
    // The target lies outside "/api", so the second request is not redirected again and gets the
    // 200 reply.
    server.redirect ("/api", server.getAddress().toStdString() + "/moved/version.php");

    fetch (address());

    EXPECT_EQ (log, (std::vector<juce::String> { "loaded:1.4.0" }));
    EXPECT_EQ (fetcher.getFailure(), AsyncUrl::Failure::none);
    // The target is requested as given: the query of the first request is not carried over.
    EXPECT_EQ (server.getLastRequestLine(), "GET /moved/version.php HTTP/1.1");
}

TEST_F (AsyncUrlTest, AHostNameIsLookedUpByTheSystem)
{
    server.respondWith (200, "1.4.0");

    // A name in place of a numeric address, so the fetch has to go through the lookup before it
    // can connect.
    fetch (juce::URL ("http://localhost:" + juce::String (server.getPort()) + "/api/version.php"));

    EXPECT_EQ (log, (std::vector<juce::String> { "loaded:1.4.0" }));
}

TEST (AsyncUrlRedirects, NeverFromHttpsToPlainHttp)
{
    struct Case
    {
        const char* from;
        const char* location;
        // Empty when the redirect is refused.
        const char* target;
    };

    // A full URL or a path from the root is accepted, and a path keeps host and port, as with
    // 8443. The scheme is compared without regard to case. A location starting with two slashes
    // names another host, so it must not pass as a path. A relative "version.php" is refused,
    // while going from http up to https is allowed.
    const Case cases[] = {
        { "https://store.example.com/api/version.php", "https://cdn.example.com/v", "https://cdn.example.com/v" },
        { "https://store.example.com/api/version.php", "http://store.example.com/v", "" },
        { "https://store.example.com/api/version.php", "HTTP://store.example.com/v", "" },
        { "https://store.example.com:8443/api/version.php", "/v2/version.php", "https://store.example.com:8443/v2/version.php" },
        { "https://store.example.com/api/version.php", "//evil.example.com/v", "" },
        { "https://store.example.com/api/version.php", "file:///etc/passwd", "" },
        { "https://store.example.com/api/version.php", "version.php", "" },
        { "http://127.0.0.1:8080/api/version.php", "http://127.0.0.1:8080/v", "http://127.0.0.1:8080/v" },
        { "http://127.0.0.1:8080/api/version.php", "https://store.example.com/v", "https://store.example.com/v" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " -> " + c.location);
        EXPECT_EQ (AsyncUrl::redirectTarget (juce::URL (c.from), c.location).toString (true), c.target);
    }
}

TEST_F (AsyncUrlTest, AFailedFetchNeverReportsTheResultOfTheOneBefore)
{
    server.respondWith (200, "1.4.0");
    fetch (address());
    ASSERT_EQ (log.back(), "loaded:1.4.0");

    // Nothing listens on this port, so no reply arrives and the status is 0. The 200 and the text
    // of the first fetch must be gone.
    fetch (juce::URL ("http://127.0.0.1:" + juce::String (testenv::LoopbackHttpServer::unusedPort()) + "/api/version.php"));

    EXPECT_EQ (log.back(), "failed:0");
    EXPECT_EQ (fetcher.getStatusCode(), 0);
    EXPECT_TRUE (fetcher.getResultText().isEmpty());
}

TEST_F (AsyncUrlTest, ListenersAreCalledLastRegisteredFirstAndMayLeaveDuringTheCall)
{
    // Both write to the fixture's log, so the order of its entries is the order of the calls.
    RecordingListener second (log, "second/"), third (log, "third/");
    second.removeSelfOnCall = true;
    fetcher.addListener (&second);
    fetcher.addListener (&second); // added once only
    fetcher.addListener (&third);
    server.respondWith (200, "1.4.0");

    fetch (address());
    // The fixture's listener was registered first and is called last. It is still reached although
    // the one before it removed itself during the call.
    EXPECT_EQ (log, (std::vector<juce::String> { "third/loaded:1.4.0", "second/loaded:1.4.0", "loaded:1.4.0" }));

    log.clear();
    fetch (address());
    EXPECT_EQ (log, (std::vector<juce::String> { "third/loaded:1.4.0", "loaded:1.4.0" }));
}

TEST_F (AsyncUrlTest, ImagesAreDecodedOrReportedNull)
{
    juce::Image picture (juce::Image::ARGB, 3, 2, true);
    picture.setPixelAt (1, 1, juce::Colours::red);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (picture, png);

    // The size is passed along because PNG data contains NUL bytes, at which a plain C string
    // would end.
    server.respondWith (200, std::string (static_cast<const char*> (png.getData()), png.getDataSize()));
    // Started by hand, since fetch() always asks for text.
    ASSERT_TRUE (fetcher.start (address ("/picture.png"), AsyncUrl::imageMode));
    ASSERT_TRUE (testenv::pumpMessagesUntil ([&] { return ! fetcher.isThreadRunning(); }, 20000));
    ASSERT_EQ (log, (std::vector<juce::String> { "image" }));
    ASSERT_TRUE (listener.image.isValid());
    EXPECT_EQ (listener.image.getWidth(), 3);
    EXPECT_EQ (listener.image.getPixelAt (1, 1), juce::Colours::red);

    // The first body begins like a GIF but stops short, the second resembles no image format. Both
    // replies arrive with status 200, so they are reported through imageLoaded with a null image
    // and not as failures.
    for (const std::string& body : { std::string ("GIF8"), std::string ("not a picture at all") })
    {
        SCOPED_TRACE (body);
        server.respondWith (200, body);
        log.clear();
        ASSERT_TRUE (fetcher.start (address ("/picture.png"), AsyncUrl::imageMode));
        ASSERT_TRUE (testenv::pumpMessagesUntil ([&] { return ! fetcher.isThreadRunning(); }, 20000));
        ASSERT_EQ (log, (std::vector<juce::String> { "image" }));
        // The listener still held the valid PNG before the first of these, so a null image here
        // shows that the callback replaced it.
        EXPECT_FALSE (listener.image.isValid());
    }
}

TEST (AsyncUrlText, ReplyBytesToText)
{
    struct Case
    {
        std::string bytes;
        const char* text;
    };

    const Case cases[] = {
        { "1.4.0", "1.4.0" },
        { std::string ("1.4\0.0", 6), "1.4" },
        { std::string ("\0" "1.4.0", 6), "" },
        { "1.4\xff\xfe.0", "1.4??.0" },                 // not UTF-8
        { "caf\xc3\xa9", "caf\xc3\xa9" },               // UTF-8 stays
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (AsyncUrl::decodeText (c.bytes.data(), c.bytes.size()), juce::String::fromUTF8 (c.text));
    }

    // A null pointer gives empty text even with a length other than zero.
    EXPECT_TRUE (AsyncUrl::decodeText (nullptr, 4).isEmpty());
}

//==============================================================================
// The fetcher's thread against its owner's lifetime (run under the thread sanitizer as well).
class AsyncUrlThreading : public AsyncUrlTest
{
};

TEST_F (AsyncUrlThreading, AStartWhileAFetchRunsIsIgnored)
{
    server.hangAfterAccepting();
    ASSERT_TRUE (fetcher.start (address(), AsyncUrl::textMode));
    // Once the request has been counted, the fetch is certainly under way and stuck waiting for
    // its reply.
    ASSERT_TRUE (testenv::waitUntil ([&] { return server.getRequestCount() == 1; }));

    EXPECT_FALSE (fetcher.start (address ("/other"), AsyncUrl::textMode));
    EXPECT_TRUE (fetcher.isThreadRunning());
    // The refused start must not have replaced the address of the running fetch.
    EXPECT_EQ (fetcher.getUrl().getSubPath(), "api/version.php");
    // While no outcome is known the status is -1, which differs from the 0 of a fetch that failed
    // without a reply.
    EXPECT_EQ (fetcher.getStatusCode(), -1);
}

/** A name lookup that never ends, as a resolver that never answers gives. */
struct EndlessLookup : public AsyncUrl::PendingLookup
{
    // Counts on construction, so a test can wait until the fetch has reached its lookup. The
    // counter is atomic because the test polls it while the fetch runs on another thread.
    explicit EndlessLookup (std::atomic<int>& counter) { ++counter; }
    bool hasEnded() override { return false; }
    juce::StringArray getAddresses() override { return {}; }
};

/** The system's lookup again when the test ends, however it ends. */
struct SystemLookupAfterwards
{
    ~SystemLookupAfterwards() { AsyncUrl::setLookupStarter ({}); }
};

TEST_F (AsyncUrlThreading, DestroyingAHangingFetchEndsItsThreadAndReportsNothing)
{
    // Whatever hangs, the owner's end is the fetch's end: no thread of it is left running.
    std::atomic<int> lookups { 0 };
    // Declared after the counter and so destroyed before it: the starter that refers to the
    // counter is replaced while the counter still exists, even when an ASSERT leaves the test
    // early.
    const SystemLookupAfterwards restore;

    struct Case
    {
        const char* name;
        // Sets up what will hang and returns the address to fetch; called just before the start.
        std::function<juce::URL()> prepare;
        // True once the fetch has reached the point where it hangs.
        std::function<bool()> waiting;
    };

    const Case cases[] = {
        { "server never answers",
          [&]
          {
              server.hangAfterAccepting();
              return address();
          },
          [&] { return server.getRequestCount() == 1; } },
        { "name lookup never ends",
          [&]
          {
              AsyncUrl::setLookupStarter ([&] (const juce::String&) { return std::make_unique<EndlessLookup> (lookups); });
              return juce::URL ("https://update.sarnivo.example/api/version.php");
          },
          [&] { return lookups.load() == 1; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // A fetch of an earlier test has ended once its owner is gone, but the system may take a
        // moment more to take its thread off the process's list.
        ASSERT_TRUE (testenv::noThreadLeftNamed ("url")) << "an earlier fetch's thread never ended";

        // A fetcher of its own, because the test has to destroy it in the middle of a fetch.
        auto owned = std::make_unique<AsyncUrl>();
        owned->addListener (&listener);
        ASSERT_TRUE (owned->start (c.prepare(), AsyncUrl::textMode));
        ASSERT_TRUE (testenv::waitUntil (c.waiting));
        EXPECT_EQ (testenv::countThreadsNamed ("url"), 1);

        const auto begin = std::chrono::steady_clock::now();
        owned.reset();
        const auto took = std::chrono::steady_clock::now() - begin;

        // No time-outs are shortened here, so the quick end has to come from the destruction
        // itself.
        EXPECT_LT (std::chrono::duration_cast<std::chrono::milliseconds> (took).count(), 1000);
        EXPECT_TRUE (testenv::noThreadLeftNamed ("url"));

        // The condition never holds, so the loop runs for the full 50 ms and a stray callback
        // would have time to arrive.
        testenv::pumpMessagesUntil ([] { return false; }, 50);
        EXPECT_TRUE (log.empty());
    }
}

TEST_F (AsyncUrlThreading, ALookupThatNeverEndsFailsAtTheConnectionTimeOut)
{
    std::atomic<int> lookups { 0 };
    const SystemLookupAfterwards restore;
    AsyncUrl::setLookupStarter ([&] (const juce::String&) { return std::make_unique<EndlessLookup> (lookups); });
    // The connection limit of 300 ms comes long before the deadline of 10 seconds, so it is the
    // one that ends the lookup.
    fetcher.setTimeouts (300, 10000);

    fetch (juce::URL ("https://update.sarnivo.example/api/version.php"));
    EXPECT_EQ (log, (std::vector<juce::String> { "failed:0" }));
    // Reported as a failure by status, with status 0, and not as timedOut, which stands for the
    // overall deadline.
    EXPECT_EQ (fetcher.getFailure(), AsyncUrl::Failure::status);
}

TEST_F (AsyncUrlThreading, ACancelledFetchWaitingForTheMessageThreadReportsNothing)
{
    server.respondWith (200, "1.4.0");
    ASSERT_TRUE (fetcher.start (address(), AsyncUrl::textMode));

    // Without the message loop running, the reply cannot be delivered; the cancel wins.
    ASSERT_TRUE (testenv::waitUntil ([&] { return server.getRequestCount() == 1; }));
    fetcher.cancel();
    // cancel() returns only after the thread has ended; no message loop runs in between to help
    // it.
    EXPECT_FALSE (fetcher.isThreadRunning());

    // Gives a delivery that was already queued the chance to arrive, which would show in the log.
    testenv::pumpMessagesUntil ([] { return false; }, 200);
    EXPECT_TRUE (log.empty());

    // The fetcher can be used again afterwards.
    fetch (address());
    EXPECT_EQ (log, (std::vector<juce::String> { "loaded:1.4.0" }));
}

// The network library the fetch keeps loaded is the one mapped into this process (which flavour
// the build links differs between systems), and the only one.
TEST (AsyncUrlNetworkLibrary, TheLibraryKeptLoadedIsTheOneInUse)
{
    const auto kept = AsyncUrl::getKeptNetworkLibrary();
    ASSERT_TRUE (kept.isNotEmpty()) << "the network library was not kept loaded";

    // Resolves symbolic links, so that a library's link name and the file it points to compare
    // equal. A path that cannot be resolved gives an empty string.
    const auto realPath = [] (const juce::String& path)
    {
        char resolved[PATH_MAX] = {};
        return ::realpath (path.toRawUTF8(), resolved) != nullptr ? juce::String (resolved) : juce::String();
    };

    juce::StringArray mapped;
    // Linux lists each mapped region of the process here. A library has several regions, hence the
    // check for duplicates below.
    std::ifstream maps ("/proc/self/maps");

    for (std::string line; std::getline (maps, line);)
    {
        // The path starts at the first slash after a space; regions without a file give an empty
        // string and are skipped.
        const auto path = juce::String (line).fromFirstOccurrenceOf (" /", true, false).trim();

        // Matching only the beginning of the file name covers the different flavours of the
        // library.
        if (path.startsWithChar ('/') && juce::File (path).getFileName().startsWith ("libcurl"))
            mapped.addIfNotAlreadyThere (realPath (path));
    }

    // Comparing whole lists also fails when a second copy of the library is mapped.
    EXPECT_EQ (mapped, juce::StringArray (realPath (kept)));
}
} // namespace

// A fetch given up just before the process ends has ended with its owner: no thread of it is left
// to run into the network library's state while the process tears it down.
TEST (AsyncUrlThreadingDeathTest, AFetchGivenUpJustBeforeExitIsJoinedCleanly)
{
    // In this style the child process starts the test program afresh instead of going on from a
    // fork, which matters when threads may already be running.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    // The child's exit code tells what happened: 2 when the fetch never reached the server, 3 when
    // its thread outlived its owner, 0 when all went well. std::exit runs the exit handlers and
    // static destructors, which is the teardown this test is about.
    EXPECT_EXIT (
        {
            // Left running on purpose (held by a static, so no leak checker counts it): the
            // connection stays open until after the exit.
            static testenv::LoopbackHttpServer* server = nullptr;
            server = new testenv::LoopbackHttpServer();
            server->hangAfterAccepting();

            auto fetcher = std::make_unique<AsyncUrl>();

            if (! fetcher->start (juce::URL (server->getAddress() + "/api/version.php"), AsyncUrl::textMode)
                || ! testenv::waitUntil ([] { return server->getRequestCount() == 1; }))
                std::exit (2);

            fetcher.reset();
            std::exit (testenv::noThreadLeftNamed ("url") ? 0 : 3);
        },
        ::testing::ExitedWithCode (0), "");
}
} // namespace asyncUrlTest
