#include "ui/overlays/AsyncUrl.h"

#include <algorithm>
#include <atomic>
#include <utility>

//==============================================================================
/** One fetch on its own thread. It reaches its owner only under the message-manager lock and only
    while it has not been cancelled; the owner cancels on the message thread, which cannot run while
    this thread holds that lock, so a cancelled fetch never touches an owner that has gone. */
class AsyncUrl::Worker : public juce::Thread
{
public:
    Worker (AsyncUrl& ownerToReport, const juce::URL& address, int modeToUse, int stallMs, int overallMs)
        : juce::Thread ("url"), owner (&ownerToReport), url (address), mode (modeToUse), stallTimeoutMs (stallMs),
          deadline (*this, overallMs)
    {
    }

    ~Worker() override
    {
        // Only a thread that has ended is ever deleted.
        jassert (! isThreadRunning());
    }

    void cancel()
    {
        cancelled = true;
        // Also gives up a wait for the message-manager lock.
        signalThreadShouldExit();
        abortTransfer();
    }

    void run() override
    {
        deadline.startThread();

        int status = 0;
        Failure why = Failure::none;
        juce::String text;
        juce::Image image;

        if (mode == textMode)
            text = fetchText (status, why);
        else if (mode == imageMode)
            image = fetchImage();

        deadline.finish();

        if (isCancelled() || (mode != textMode && mode != imageMode))
            return;

        const juce::MessageManagerLock lock (this);

        if (! lock.lockWasGained() || isCancelled())
            return;

        owner->deliver (status, why, text, image);
    }

private:
    /** Aborts the transfer under way when the fetch's time is up. */
    class Deadline : public juce::Thread
    {
    public:
        Deadline (Worker& workerToWatch, int ms) : juce::Thread ("url deadline"), worker (workerToWatch), periodMs (ms) {}

        ~Deadline() override { finish(); }

        void run() override
        {
            if (! done.wait ((double) periodMs))
            {
                worker.timedOut = true;
                worker.abortTransfer();
            }
        }

        /** Ends the watch; returns once it has stopped. */
        void finish()
        {
            done.signal();
            waitForThreadToExit (-1);
        }

    private:
        Worker& worker;
        const int periodMs;
        juce::WaitableEvent done;
    };

    bool isCancelled() const { return cancelled.load() || threadShouldExit(); }
    bool isAborted() const { return isCancelled() || timedOut.load(); }

    void abortTransfer()
    {
        const juce::ScopedLock sl (streamLock);

        if (stream != nullptr)
            stream->cancel();
    }

    /** Opens address, following redirects itself. Null on failure, with the reason in why. */
    std::unique_ptr<juce::WebInputStream> open (juce::URL address, int& status, Failure& why)
    {
        for (int hop = 0;; ++hop)
        {
            auto opened = std::make_unique<juce::WebInputStream> (address, false);
            opened->withConnectionTimeout (stallTimeoutMs).withNumRedirectsToFollow (0);
            {
                const juce::ScopedLock sl (streamLock);

                if (isAborted())
                    break;

                stream = opened.get();
            }

            // A transfer that ended before any status line (refused, stalled) is no answer.
            const bool connected = opened->connect (nullptr) && opened->getStatusCode() > 0;
            status = connected ? opened->getStatusCode() : 0;
            const auto location = connected && status >= 300 && status <= 399 ? opened->getResponseHeaders()["Location"].trim()
                                                                             : juce::String();

            if (! connected || isAborted())
            {
                forget (opened);
                break;
            }

            // A redirect without a target keeps its own body as the reply.
            if (location.isEmpty())
                return opened;

            auto target = redirectTarget (address, location);

            if (target.isEmpty() || hop >= maxRedirects)
            {
                why = Failure::refusedRedirect;
                forget (opened);
                return {};
            }

            forget (opened);
            // Moved, not copied: the framework copies an address's empty post data with a null
            // pointer.
            address = std::move (target);
        }

        why = timedOut.load() ? Failure::timedOut : Failure::status;
        return {};
    }

    /** The stream is no longer one to abort; it may then be deleted. */
    void forget (std::unique_ptr<juce::WebInputStream>& opened)
    {
        {
            const juce::ScopedLock sl (streamLock);
            stream = nullptr;
        }
        opened.reset();
    }

    /** Reads the whole body, but never more than limit bytes; tooLong when there is more,
        cutShort when it ended early. */
    Failure readBody (juce::WebInputStream& from, juce::MemoryBlock& body, size_t limit)
    {
        const auto total = from.getTotalLength();
        char buffer[16384];

        for (;;)
        {
            // One byte beyond the limit tells a reply that is too long.
            const auto wanted = (int) juce::jmin (sizeof (buffer), limit + 1 - body.getSize());
            const int got = from.read (buffer, wanted);

            if (timedOut.load())
                return Failure::timedOut;

            if (got <= 0)
                break;

            body.append (buffer, (size_t) got);

            if (body.getSize() > limit)
                return Failure::tooLong;

            if (total > 0)
                reportProgress ((float) body.getSize() / (float) total);
        }

        // A stall, a dropped connection or an abort ends the read like the end of the reply.
        if (from.isError() || (total >= 0 && (juce::int64) body.getSize() < total))
            return Failure::cutShort;

        return Failure::none;
    }

    void reportProgress (float progress)
    {
        const juce::MessageManagerLock lock (this);

        if (lock.lockWasGained() && ! isCancelled())
            owner->deliverProgress (progress);
    }

    juce::String fetchText (int& status, Failure& why)
    {
        auto opened = open (url, status, why);

        if (opened == nullptr)
            return {};

        juce::MemoryBlock body;
        why = readBody (*opened, body, (size_t) maxTextBytes);
        forget (opened);

        if (why != Failure::none)
            return {};

        return decodeText (static_cast<const char*> (body.getData()), body.getSize());
    }

    juce::Image fetchImage()
    {
        juce::MemoryBlock data;

        if (url.isLocalFile())
        {
            if (auto file = url.getLocalFile().createInputStream(); file != nullptr)
                if (file->getTotalLength() > maxImageBytes || file->readIntoMemoryBlock (data) <= 0)
                    data.reset();
        }
        else
        {
            int status = 0;
            Failure why = Failure::none;

            if (auto opened = open (url, status, why))
            {
                if (readBody (*opened, data, (size_t) maxImageBytes) != Failure::none)
                    data.reset();

                forget (opened);
            }
        }

        if (data.getSize() < 5)
            return {};

        return juce::ImageFileFormat::loadFrom (data.getData(), data.getSize());
    }

    AsyncUrl* const owner;
    const juce::URL url;
    const int mode;
    const int stallTimeoutMs;
    std::atomic<bool> cancelled { false }, timedOut { false };
    juce::CriticalSection streamLock;
    juce::WebInputStream* stream = nullptr;
    Deadline deadline;
};

//==============================================================================
namespace
{
/** Fetches whose owners went while they still waited on the network. Each ends at its time-outs;
    they are deleted once ended, and the last ones are waited for before the code is unloaded. */
class AbandonedFetches
{
public:
    AbandonedFetches()
    {
        // A stream's shared state (the framework's lock around the network library and that
        // library's global set-up) is made here first, so that at exit or unload it is torn down
        // after the last join below and not under a fetch still winding down.
        const juce::WebInputStream warmUp (juce::URL ("http://127.0.0.1/"), false);
    }

    ~AbandonedFetches()
    {
        const juce::ScopedLock sl (lock);

        // Each was aborted when given up and ends within its deadline at the latest. One that
        // still runs after that is left alone rather than waited for without end.
        for (auto& fetch : fetches)
            if (! fetch->waitForThreadToExit (AsyncUrl::deadlineMs + AsyncUrl::timeoutMs))
                fetch.release();

        fetches.clear();
    }

    void add (std::unique_ptr<juce::Thread> fetch)
    {
        const juce::ScopedLock sl (lock);
        pruneEnded();
        fetches.push_back (std::move (fetch));
    }

    int count()
    {
        const juce::ScopedLock sl (lock);
        pruneEnded();
        return (int) fetches.size();
    }

private:
    void pruneEnded()
    {
        fetches.erase (std::remove_if (fetches.begin(), fetches.end(), [] (const auto& fetch) { return ! fetch->isThreadRunning(); }),
                       fetches.end());
    }

    juce::CriticalSection lock;
    std::vector<std::unique_ptr<juce::Thread>> fetches;
};

AbandonedFetches& abandonedFetches()
{
    static AbandonedFetches fetches;
    return fetches;
}

/** How long a cancel waits for the thread to end by itself before leaving it to wind down. */
constexpr int shortJoinMs = 50;
} // namespace

//==============================================================================
AsyncUrl::AsyncUrl()
{
    // Made before any fetch, so it is destroyed after every owner.
    abandonedFetches();
}

AsyncUrl::~AsyncUrl()
{
    cancel();
}

void AsyncUrl::addListener (Listener* listener)
{
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void AsyncUrl::removeListener (Listener* listener)
{
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

bool AsyncUrl::isThreadRunning() const
{
    return worker != nullptr && worker->isThreadRunning();
}

bool AsyncUrl::start (const juce::URL& address, int modeToUse)
{
    if (isThreadRunning())
        return false;

    worker.reset();
    // Copied into a new address and moved in: the framework's copy assignment copies an empty
    // POST body with a null source pointer.
    url = juce::URL (address);
    mode = modeToUse;
    statusCode = -1;
    resultText.clear();

    failure = Failure::none;

    worker = std::make_unique<Worker> (*this, url, mode, stallTimeoutMs, overallDeadlineMs);
    return worker->startThread();
}

void AsyncUrl::cancel()
{
    if (worker == nullptr)
        return;

    worker->cancel();

    if (worker->waitForThreadToExit (shortJoinMs))
        worker.reset();
    else
        abandonedFetches().add (std::move (worker));
}

void AsyncUrl::setTimeouts (int stallMs, int overallMs) noexcept
{
    stallTimeoutMs = juce::jmax (1, stallMs);
    overallDeadlineMs = juce::jmax (1, overallMs);
}

juce::URL AsyncUrl::redirectTarget (const juce::URL& address, const juce::String& location)
{
    const auto schemeOf = [] (const juce::String& text) { return text.upToFirstOccurrenceOf ("://", false, false).toLowerCase(); };
    const auto from = schemeOf (address.toString (false));
    juce::String target = location;

    // A target on the same server may be given by its path alone.
    if (location.startsWithChar ('/') && ! location.startsWith ("//"))
        target = from + "://" + address.getDomain() + (address.getPort() > 0 ? ":" + juce::String (address.getPort()) : juce::String())
                 + location;
    else if (! location.contains ("://"))
        return {};

    const auto to = schemeOf (target);

    if (to == "https" || (to == "http" && from == "http"))
        return juce::URL (target);

    return {};
}

int AsyncUrl::getAbandonedFetchCount()
{
    return abandonedFetches().count();
}

juce::String AsyncUrl::decodeText (const char* data, size_t size)
{
    if (data == nullptr)
        return {};

    size_t length = 0;

    while (length < size && data[length] != 0)
        ++length;

    if (juce::CharPointer_UTF8::isValidString (data, (int) length))
        return juce::String::fromUTF8 (data, (int) length);

    juce::String text;

    for (size_t i = 0; i < length; ++i)
        text << (((unsigned char) data[i] < 0x80) ? (juce::juce_wchar) data[i] : (juce::juce_wchar) '?');

    return text;
}

//==============================================================================
template <typename Call>
void AsyncUrl::callListeners (Call&& call)
{
    // Last registered first; a listener may remove itself or others while it is called.
    for (size_t i = listeners.size(); i > 0;)
    {
        call (*listeners[i - 1]);
        i = juce::jmin (i - 1, listeners.size());
    }
}

void AsyncUrl::deliver (int status, Failure why, const juce::String& text, const juce::Image& image)
{
    statusCode = status;

    if (mode == imageMode)
    {
        callListeners ([this, &image] (Listener& l) { l.imageLoaded (this, image); });
        return;
    }

    resultText = text;

    if (why == Failure::none && resultText.isNotEmpty() && isSuccessStatus (statusCode))
    {
        callListeners ([this] (Listener& l) { l.urlLoaded (this, resultText); });
        return;
    }

    failure = why == Failure::none ? Failure::status : why;
    callListeners ([this] (Listener& l) { l.urlFailed (this, juce::String (statusCode)); });
}

void AsyncUrl::deliverProgress (float progress)
{
    callListeners ([this, progress] (Listener& l) { l.urlProgress (this, progress); });
}
