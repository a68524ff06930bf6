#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** Fetches one URL on a background thread named "url" and reports the outcome to its listeners,
    either as text (the body with the HTTP status) or as an image.

    Listeners are called on the "url" thread while it holds the message-manager lock, so they may
    touch components as if they ran on the message thread; they must not wait for it.

    Every fetch ends within one overall deadline, whatever the server does (a server trickling its
    headers included). A text reply counts only when it arrived whole. Redirects are followed by
    the fetcher itself and never from https to plain http.

    The owner lives on the message thread. Cancelling (and destroying) ends the fetch and joins its
    thread within a few milliseconds, whatever the server or the name lookup does: nothing in the
    fetch waits longer than a short poll (a lookup that never ends is left to the system's own
    helper threads), and a cancelled fetch calls nobody. No thread of this code outlives its
    owner, and none is ever killed. */
class AsyncUrl : public juce::ChangeBroadcaster
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** A text fetch answered with a status of 200 to 399 and a non-empty body. */
        virtual void urlLoaded (AsyncUrl* source, const juce::String& text) = 0;

        /** Reserved; never called. */
        virtual void urlReserved (AsyncUrl*) {}

        /** An image fetch ended; the image is null when nothing could be read or decoded. */
        virtual void imageLoaded (AsyncUrl* source, const juce::Image& image) = 0;

        /** A text fetch failed; status is the HTTP status in decimal ("0" without an answer). */
        virtual void urlFailed (AsyncUrl* source, const juce::String& status) = 0;

        /** Bytes read so far of the announced length, while a fetch reads its body. */
        virtual void urlProgress (AsyncUrl*, float /*progress*/) {}
    };

    enum Mode
    {
        textMode = 0,
        imageMode = 1
    };

    /** Why a fetch failed, beyond its HTTP status. */
    enum class Failure
    {
        none,
        /** No answer, or an HTTP error status; the status says which. */
        status,
        /** The whole fetch took longer than its deadline. */
        timedOut,
        /** The reply ended before all its bytes arrived (a stall or a dropped connection). */
        cutShort,
        /** The reply is longer than a fetch of its mode ever reads. */
        tooLong,
        /** A redirect to another scheme than https (or plain http from plain http). */
        refusedRedirect
    };

    /** Both the connection and a stalled transfer give up after this long. */
    static constexpr int timeoutMs = 3000;
    /** No fetch, redirects included, takes longer than this. */
    static constexpr int deadlineMs = 10000;
    static constexpr int maxRedirects = 5;
    /** A text reply is only ever a short version number: a longer one is refused unread. */
    static constexpr int maxTextBytes = 64;
    static constexpr int maxImageBytes = 8 * 1024 * 1024;

    AsyncUrl();
    ~AsyncUrl() override;

    /** Adds a listener once; a second add of the same listener is ignored. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Starts one fetch of address in the given mode, unless a fetch is running (then false). The
        previous result is cleared first. Message thread. */
    bool start (const juce::URL& address, int modeToUse);

    /** True from start until the thread has ended, callbacks included. */
    bool isThreadRunning() const;

    /** Gives up a running fetch and waits the few milliseconds until its thread has ended: no
        listener is called for it any more. Message thread. */
    void cancel();

    /** The time-outs of later fetches (tests use short ones). */
    void setTimeouts (int stallMs, int overallMs) noexcept;

    /** The last fetch's HTTP status: -1 while it runs, 0 when nothing answered. */
    int getStatusCode() const noexcept { return statusCode; }
    /** Why the last fetch failed; none while it runs and after a success. */
    Failure getFailure() const noexcept { return failure; }
    const juce::String& getResultText() const noexcept { return resultText; }
    const juce::URL& getUrl() const noexcept { return url; }
    int getMode() const noexcept { return mode; }

    /** The text of a reply body: up to the first zero byte, as UTF-8 (bytes that are not valid
        UTF-8 read as '?'). */
    static juce::String decodeText (const char* data, size_t size);

    /** Whether an HTTP status counts as an answer. */
    static bool isSuccessStatus (int status) noexcept { return status >= 200 && status <= 399; }

    /** Where a redirect from address to location leads: location resolved against address, or
        an empty address when it may not be followed (another scheme than https, or plain http
        reached from anything but plain http). */
    static juce::URL redirectTarget (const juce::URL& address, const juce::String& location);

    /** A name lookup under way; deleting it gives it up without waiting for it. */
    class PendingLookup
    {
    public:
        virtual ~PendingLookup() = default;
        virtual bool hasEnded() = 0;
        /** The numeric addresses found (IPv6 ones in brackets); empty when none was. */
        virtual juce::StringArray getAddresses() = 0;
    };

    using LookupStarter = std::function<std::unique_ptr<PendingLookup> (const juce::String& host)>;

    /** Puts another name lookup in place of the system's for later fetches (an empty one
        restores it) and returns the one it replaces; tests stage lookups that never end. Message
        thread. */
    static LookupStarter setLookupStarter (LookupStarter starter);

    /** The file of the network library that fetches call, as the system loaded it, kept loaded
        for the rest of the process from the first fetch (or this call) on; empty when it could
        not be kept. */
    static juce::String getKeptNetworkLibrary();

private:
    class Worker;

    void deliver (int status, Failure why, const juce::String& text, const juce::Image& image);
    void deliverProgress (float progress);

    template <typename Call>
    void callListeners (Call&& call);

    std::vector<Listener*> listeners;
    std::unique_ptr<Worker> worker;
    juce::URL url;
    juce::String resultText;
    int mode = textMode;
    int statusCode = 0;
    Failure failure = Failure::none;
    int stallTimeoutMs = timeoutMs;
    int overallDeadlineMs = deadlineMs;

    JUCE_DECLARE_NON_COPYABLE (AsyncUrl)
};
