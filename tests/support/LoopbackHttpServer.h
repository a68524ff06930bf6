#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace testenv
{
/** A tiny HTTP server on 127.0.0.1 at a free port, for the fetcher's tests: it answers every
    request with one canned reply, or accepts and never answers. */
class LoopbackHttpServer : private juce::Thread
{
public:
    LoopbackHttpServer();
    ~LoopbackHttpServer() override;

    /** Every request from now on gets this status and body, with any extra header lines (each
        ending in "\r\n"). */
    void respondWith (int status, const std::string& body, const std::string& extraHeaders = {});

    /** Requests whose path starts with pathPrefix get a 302 to location instead. */
    void redirect (const std::string& pathPrefix, const std::string& location);

    /** Every request from now on gets a head announcing announcedLength bytes but only body;
        the connection is then closed, or held open until the server goes (a stalled transfer). */
    void respondCutShort (const std::string& body, size_t announcedLength, bool holdOpen);

    /** Every request from now on gets its head one short line every 50 ms, never ending. */
    void trickleHeaders();

    /** Every request from now on gets this status and a body of this many 'x'. */
    void respondWithLargeBody (int status, size_t bytes);

    /** Every request from now on is read and then left unanswered, the connection held open
        until the server goes. */
    void hangAfterAccepting();

    int getPort() const noexcept { return port; }

    /** "http://127.0.0.1:<port>" */
    juce::String getAddress() const;

    /** Requests read so far. */
    int getRequestCount() const noexcept { return requests.load(); }

    /** The first line of the last request ("GET /path?query HTTP/1.1"). */
    juce::String getLastRequestLine() const;

    /** A port on 127.0.0.1 that nothing listens on. */
    static int unusedPort();

private:
    void run() override;
    void serve (juce::StreamingSocket& client);
    void trickle (juce::StreamingSocket& client);
    bool sendAll (juce::StreamingSocket& client, const char* data, size_t size);

    juce::StreamingSocket listener;
    int port = 0;

    mutable juce::CriticalSection lock;
    int replyStatus = 200;
    std::string replyBody, replyHeaders, redirectPrefix, redirectLocation;
    size_t largeBodyBytes = 0;
    size_t announcedBytes = 0;
    bool hang = false, holdAfterReply = false, trickling = false;
    juce::String lastRequestLine;
    std::vector<std::unique_ptr<juce::StreamingSocket>> heldConnections;
    std::atomic<int> requests { 0 };
};
} // namespace testenv
