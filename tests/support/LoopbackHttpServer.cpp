#include "support/LoopbackHttpServer.h"

#include <cerrno>
#include <sys/socket.h>

namespace testenv
{
LoopbackHttpServer::LoopbackHttpServer() : juce::Thread ("loopback http")
{
    listener.createListener (0, "127.0.0.1");
    port = listener.getBoundPort();
    startThread();
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    signalThreadShouldExit();
    waitForThreadToExit (-1);

    const juce::ScopedLock sl (lock);
    heldConnections.clear();
    listener.close();
}

void LoopbackHttpServer::respondWith (int status, const std::string& body)
{
    const juce::ScopedLock sl (lock);
    replyStatus = status;
    replyBody = body;
    largeBodyBytes = 0;
    hang = false;
}

void LoopbackHttpServer::respondWithLargeBody (int status, size_t bytes)
{
    const juce::ScopedLock sl (lock);
    replyStatus = status;
    replyBody.clear();
    largeBodyBytes = bytes;
    hang = false;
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

        if (hang)
            heldConnections.push_back (std::move (client));
    }
}

void LoopbackHttpServer::serve (juce::StreamingSocket& client)
{
    std::string request;
    char buffer[1024];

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
    std::string body;
    size_t largeBytes;
    {
        const juce::ScopedLock sl (lock);
        lastRequestLine = juce::String (request.substr (0, request.find ("\r\n")));
        ++requests;

        if (hang)
            return;

        status = replyStatus;
        body = replyBody;
        largeBytes = largeBodyBytes;
    }

    const auto length = largeBytes > 0 ? largeBytes : body.size();
    const auto head = "HTTP/1.1 " + std::to_string (status) + " Canned\r\nContent-Type: text/plain\r\nContent-Length: "
                      + std::to_string (length) + "\r\nConnection: close\r\n\r\n";

    if (! sendAll (client, head.data(), head.size()))
        return;

    if (largeBytes == 0)
    {
        sendAll (client, body.data(), body.size());
        return;
    }

    const std::string chunk (65536, 'x');

    for (size_t sent = 0; sent < largeBytes;)
    {
        const auto part = std::min (chunk.size(), largeBytes - sent);

        if (! sendAll (client, chunk.data(), part))
            return;

        sent += part;
    }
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

        data += sent;
        size -= (size_t) sent;
    }

    return true;
}
} // namespace testenv
