#include "ui/overlays/AsyncUrl.h"

#include <algorithm>
#include <atomic>

//==============================================================================
/** One fetch on its own thread. It reaches its owner only under the message-manager lock and only
    while it has not been cancelled; the owner cancels on the message thread, which cannot run while
    this thread holds that lock, so a cancelled fetch never touches an owner that has gone. */
class AsyncUrl::Worker : public juce::Thread
{
public:
    Worker (AsyncUrl& ownerToReport, const juce::URL& address, int modeToUse)
        : juce::Thread ("url"), owner (&ownerToReport), url (address), mode (modeToUse)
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
    }

    void run() override
    {
        int status = 0;
        juce::String text;
        juce::Image image;

        if (mode == textMode)
            text = fetchText (status);
        else if (mode == imageMode)
            image = fetchImage();
        else
            return;

        if (isCancelled())
            return;

        const juce::MessageManagerLock lock (this);

        if (! lock.lockWasGained() || isCancelled())
            return;

        owner->deliver (status, text, image);
    }

private:
    bool isCancelled() const { return cancelled.load() || threadShouldExit(); }

    juce::URL::InputStreamOptions options (int* status) const
    {
        return juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
            .withConnectionTimeoutMs (timeoutMs)
            .withNumRedirectsToFollow (maxRedirects)
            .withStatusCode (status);
    }

    /** Reads at most limit bytes; false when the stream had more than that. */
    bool readBody (juce::InputStream& stream, juce::MemoryBlock& body, size_t limit, bool moreIsAnError)
    {
        const auto total = stream.getTotalLength();
        char buffer[16384];

        while (body.getSize() < limit && ! isCancelled())
        {
            const auto wanted = (int) juce::jmin (sizeof (buffer), limit - body.getSize());
            const int got = stream.read (buffer, wanted);

            if (got <= 0)
                return true;

            body.append (buffer, (size_t) got);

            if (total > 0)
                reportProgress ((float) body.getSize() / (float) total);
        }

        if (! moreIsAnError || isCancelled())
            return true;

        char extra = 0;
        return stream.read (&extra, 1) <= 0;
    }

    void reportProgress (float progress)
    {
        const juce::MessageManagerLock lock (this);

        if (lock.lockWasGained() && ! isCancelled())
            owner->deliverProgress (progress);
    }

    juce::String fetchText (int& status)
    {
        auto stream = url.createInputStream (options (&status));

        if (stream == nullptr)
            return {};

        juce::MemoryBlock body;
        readBody (*stream, body, (size_t) maxTextBytes, false);
        return decodeText (static_cast<const char*> (body.getData()), body.getSize());
    }

    juce::Image fetchImage()
    {
        int status = 0;
        std::unique_ptr<juce::InputStream> stream;

        if (url.isLocalFile())
            stream = url.getLocalFile().createInputStream();
        else
            stream = url.createInputStream (options (&status));

        juce::MemoryBlock data;

        if (stream == nullptr || ! readBody (*stream, data, (size_t) maxImageBytes, true) || data.getSize() < 5)
            return {};

        return juce::ImageFileFormat::loadFrom (data.getData(), data.getSize());
    }

    AsyncUrl* const owner;
    const juce::URL url;
    const int mode;
    std::atomic<bool> cancelled { false };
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

        for (auto& fetch : fetches)
            fetch->waitForThreadToExit (-1);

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

    worker = std::make_unique<Worker> (*this, url, mode);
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

void AsyncUrl::deliver (int status, const juce::String& text, const juce::Image& image)
{
    statusCode = status;

    if (mode == imageMode)
    {
        callListeners ([this, &image] (Listener& l) { l.imageLoaded (this, image); });
        return;
    }

    resultText = text;

    if (resultText.isNotEmpty() && isSuccessStatus (statusCode))
        callListeners ([this] (Listener& l) { l.urlLoaded (this, resultText); });
    else
        callListeners ([this] (Listener& l) { l.urlFailed (this, juce::String (statusCode)); });
}

void AsyncUrl::deliverProgress (float progress)
{
    callListeners ([this, progress] (Listener& l) { l.urlProgress (this, progress); });
}
