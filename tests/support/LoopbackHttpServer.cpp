/*
 * Serves canned HTTP replies from one background thread that takes one connection at a time. Calls
 * from the test only change the reply settings under the lock; the thread copies those settings
 * for each request and sends without holding it, so a slow or stalled reply never blocks the test.
 * A new plain reply clears the stall and trickle modes but leaves a redirect in place. Every wait
 * is short or checks the exit flag, which is what lets the destructor join the thread.
 */
#include "support/LoopbackHttpServer.h"

#include <cerrno>
#include <sys/socket.h>

namespace testenv
{
LoopbackHttpServer::LoopbackHttpServer() : juce::Thread ("loopback http")
{
    // Port 0 lets the system pick a free one. The number is read back before the thread starts and
    // not changed afterwards, so it needs no lock.
    listener.createListener (0, "127.0.0.1");
    port = listener.getBoundPort();
    startThread();
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    signalThreadShouldExit();
    // -1 waits without a time limit. The thread has to be gone before the sockets it uses are
    // closed below.
    waitForThreadToExit (-1);

    const juce::ScopedLock sl (lock);
    heldConnections.clear();
    listener.close();
}

void LoopbackHttpServer::respondWith (int status, const std::string& body, const std::string& extraHeaders)
{
    const juce::ScopedLock sl (lock);
    replyStatus = status;
    replyBody = body;
    replyHeaders = extraHeaders;
    largeBodyBytes = 0;
    announcedBytes = body.size();
    hang = holdAfterReply = trickling = false;
}

void LoopbackHttpServer::respondWithLargeBody (int status, size_t bytes)
{
    // This goes first because it resets the body size and the mode flags; the sizes set below
    // would otherwise be overwritten.
    respondWith (status, {});
    const juce::ScopedLock sl (lock);
    largeBodyBytes = announcedBytes = bytes;
}

void LoopbackHttpServer::redirect (const std::string& pathPrefix, const std::string& location)
{
    const juce::ScopedLock sl (lock);
    redirectPrefix = pathPrefix;
    redirectLocation = location;
}

void LoopbackHttpServer::respondCutShort (const std::string& body, size_t announcedLength, bool holdOpen)
{
    respondWith (200, body);
    const juce::ScopedLock sl (lock);
    announcedBytes = announcedLength;
    holdAfterReply = holdOpen;
}

void LoopbackHttpServer::trickleHeaders()
{
    const juce::ScopedLock sl (lock);
    trickling = true;
}

void LoopbackHttpServer::hangAfterAccepting()
{
    const juce::ScopedLock sl (lock);
    hang = true;
}

juce::String LoopbackHttpServer::getAddress() const
{
    return "http://127.0.0.1:" + juce::String (port);
}

juce::String LoopbackHttpServer::getLastRequestLine() const
{
    const juce::ScopedLock sl (lock);
    return lastRequestLine;
}

int LoopbackHttpServer::unusedPort()
{
    juce::StreamingSocket probe;
    probe.createListener (0, "127.0.0.1");
    const int freePort = probe.getBoundPort();
    probe.close();
    return freePort;
}

void LoopbackHttpServer::run()
{
    // Polled, so that the server stops promptly without relying on an accept being interrupted.
    while (! threadShouldExit())
    {
        if (listener.waitUntilReady (true, 20) != 1)
            continue;

        std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());

        if (client == nullptr)
            continue;

        serve (*client);

        const juce::ScopedLock sl (lock);

        // A connection not moved into the list closes as its pointer goes out of scope, which ends
        // the reply for the client.
        if (hang || holdAfterReply)
            heldConnections.push_back (std::move (client));
    }
}

void LoopbackHttpServer::serve (juce::StreamingSocket& client)
{
    std::string request;
    char buffer[1024];

    // Reads up to the blank line that ends the request head, or to 65536 bytes; a request body is
    // not waited for.
    while (request.find ("\r\n\r\n") == std::string::npos && request.size() < 65536 && ! threadShouldExit())
    {
        if (client.waitUntilReady (true, 20) != 1)
            continue;

        const int got = client.read (buffer, (int) sizeof (buffer), false);

        if (got <= 0)
            return;

        request.append (buffer, (size_t) got);
    }

    int status;
    std::string body, headers;
    size_t largeBytes, length;
    {
        const juce::ScopedLock sl (lock);
        lastRequestLine = juce::String (request.substr (0, request.find ("\r\n")));
        ++requests;

        // Checked after the request is recorded, so a test can see that an unanswered request
        // arrived.
        if (hang)
            return;

        status = replyStatus;
        body = replyBody;
        headers = replyHeaders;
        largeBytes = largeBodyBytes;
        length = announcedBytes;

        // Skips the four characters of "GET ": for "GET /a HTTP/1.1" the next space is at 6, which
        // leaves "/a".
        const auto path = request.substr (4, request.find (' ', 4) - 4);

        if (! redirectPrefix.empty() && path.rfind (redirectPrefix, 0) == 0)
        {
            status = 302;
            body.clear();
            largeBytes = length = 0;
            headers = "Location: " + redirectLocation + "\r\n";
        }
        else if (trickling)
        {
            // 0 marks a trickled reply, so that the endless sending starts only after the lock is
            // released.
            status = 0;
        }
    }

    if (status == 0)
    {
        trickle (client);
        return;
    }

    // The length is the announced one: with 10 bytes of body and 100 announced, the client is left
    // expecting 90 more.
    const auto head = "HTTP/1.1 " + std::to_string (status) + " Canned\r\nContent-Type: text/plain\r\nContent-Length: "
                      + std::to_string (length) + "\r\n" + headers + "Connection: close\r\n\r\n";

    if (! sendAll (client, head.data(), head.size()))
        return;

    if (largeBytes == 0)
    {
        sendAll (client, body.data(), body.size());
        return;
    }

    const std::string chunk (65536, 'x');

    // For 150000 bytes the parts are 65536, 65536 and 18928.
    for (size_t sent = 0; sent < largeBytes;)
    {
        const auto part = std::min (chunk.size(), largeBytes - sent);

        if (! sendAll (client, chunk.data(), part))
            return;

        sent += part;
    }
}

void LoopbackHttpServer::trickle (juce::StreamingSocket& client)
{
    // Fast enough for any stall time-out, slow enough never to finish.
    const std::string status = "HTTP/1.1 200 Canned\r\n", line = "X-Padding: waiting for the body to come\r\n";

    if (! sendAll (client, status.data(), status.size()))
        return;

    // No blank line is ever sent, so the head stays incomplete until the client goes or the server
    // stops.
    while (! threadShouldExit() && sendAll (client, line.data(), line.size()))
        wait (50);
}

bool LoopbackHttpServer::sendAll (juce::StreamingSocket& client, const char* data, size_t size)
{
    // MSG_NOSIGNAL: a client that hangs up early must not end the test process with SIGPIPE.
    while (size > 0)
    {
        if (threadShouldExit())
            return false;

        if (client.waitUntilReady (false, 20) != 1)
            continue;

        const auto sent = ::send (client.getRawSocketHandle(), data, size, MSG_NOSIGNAL | MSG_DONTWAIT);

        if (sent < 0)
        {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;

            return false;
        }

        // A send may take only part of the data; the loop goes on with the rest.
        data += sent;
        size -= (size_t) sent;
    }

    return true;
}
} // namespace testenv
