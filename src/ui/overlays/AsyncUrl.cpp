#include "ui/overlays/AsyncUrl.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

//==============================================================================
// The C library starts its lookup helpers through its own internal thread creation, which the
// thread sanitizer never sees: the first allocation on such a thread finds no sanitizer state and
// crashes the process. Sanitized builds look names up on a thread of their own instead.
#if defined(__SANITIZE_THREAD__)
 #define FERROWIN_LOOKUP_ON_OWN_THREAD 1
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define FERROWIN_LOOKUP_ON_OWN_THREAD 1
 #endif
#endif

// The asynchronous lookup (getaddrinfo_a) is the GNU C library's own: elsewhere names are looked
// up on a thread of this code's too.
#if ! defined(__GLIBC__) && ! defined(FERROWIN_LOOKUP_ON_OWN_THREAD)
 #define FERROWIN_LOOKUP_ON_OWN_THREAD 1
#endif

namespace
{
/** The numeric addresses in a lookup's answer (IPv6 ones in brackets). */
juce::StringArray numericAddresses (const addrinfo* list)
{
    juce::StringArray addresses;

    for (auto* info = list; info != nullptr; info = info->ai_next)
    {
        char text[INET6_ADDRSTRLEN] = {};
        const void* where = nullptr;

        if (info->ai_family == AF_INET)
            where = &reinterpret_cast<const sockaddr_in*> (info->ai_addr)->sin_addr;
        else if (info->ai_family == AF_INET6)
            where = &reinterpret_cast<const sockaddr_in6*> (info->ai_addr)->sin6_addr;

        if (where != nullptr && ::inet_ntop (info->ai_family, where, text, sizeof (text)) != nullptr)
            addresses.addIfNotAlreadyThere (info->ai_family == AF_INET6 ? "[" + juce::String (text) + "]" : juce::String (text));
    }

    return addresses;
}

addrinfo lookupHints()
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    return hints;
}

#if ! FERROWIN_LOOKUP_ON_OWN_THREAD
/** The system's name lookup, run by the C library's own helper threads (getaddrinfo_a), so that
    this code never waits inside it: a lookup that never ends is given up, not waited for. */
class SystemLookup final : public AsyncUrl::PendingLookup
{
public:
    explicit SystemLookup (const juce::String& host) : request (new Request())
    {
        request->host = host.toStdString();
        request->hints = lookupHints();
        request->block.ar_name = request->host.c_str();
        request->block.ar_request = &request->hints;

        // The system's helper threads take the name of the thread that starts them: named apart,
        // they are not taken for this code's own.
        char ownName[16] = {};
        const bool named = ::pthread_getname_np (::pthread_self(), ownName, sizeof (ownName)) == 0;
        ::pthread_setname_np (::pthread_self(), "name lookup");

        gaicb* list[] = { &request->block };
        started = ::getaddrinfo_a (GAI_NOWAIT, list, 1, nullptr) == 0;

        if (named)
            ::pthread_setname_np (::pthread_self(), ownName);
    }

    ~SystemLookup() override
    {
        // A lookup that cannot be withdrawn writes its answer into the request when it ends: the
        // request (a few bytes) is then left to it.
        if (started && ::gai_error (&request->block) == EAI_INPROGRESS && ::gai_cancel (&request->block) == EAI_NOTCANCELED)
        {
            request.release();
            return;
        }

        if (started && ::gai_error (&request->block) == 0 && request->block.ar_result != nullptr)
            ::freeaddrinfo (request->block.ar_result);
    }

    bool hasEnded() override { return ! started || ::gai_error (&request->block) != EAI_INPROGRESS; }

    juce::StringArray getAddresses() override
    {
        if (! started || ::gai_error (&request->block) != 0)
            return {};

        return numericAddresses (request->block.ar_result);
    }

private:
    struct Request
    {
        gaicb block {};
        addrinfo hints {};
        std::string host;
    };

    std::unique_ptr<Request> request;
    bool started = false;
};
#else
/** The system's name lookup on a detached thread of its own, which the sanitizer sees being
    started. As with the C library's helpers, a lookup that never ends is given up, not waited for:
    its thread then ends whenever the lookup does, writing only into the state it shares. */
class SystemLookup final : public AsyncUrl::PendingLookup
{
public:
    explicit SystemLookup (const juce::String& host) : state (std::make_shared<State>())
    {
        try
        {
            std::thread ([shared = state, name = host.toStdString()]
                         {
                             juce::Thread::setCurrentThreadName ("name lookup");
                             const auto hints = lookupHints();
                             addrinfo* found = nullptr;
                             const bool ok = ::getaddrinfo (name.c_str(), nullptr, &hints, &found) == 0;
                             auto addresses = ok ? numericAddresses (found) : juce::StringArray();

                             if (ok)
                                 ::freeaddrinfo (found);

                             const std::lock_guard<std::mutex> lock (shared->mutex);
                             shared->addresses = std::move (addresses);
                             shared->ended = true;
                         })
                .detach();
        }
        catch (const std::system_error&)
        {
            state->ended = true;
        }
    }

    bool hasEnded() override
    {
        const std::lock_guard<std::mutex> lock (state->mutex);
        return state->ended;
    }

    juce::StringArray getAddresses() override
    {
        const std::lock_guard<std::mutex> lock (state->mutex);
        return state->addresses;
    }

private:
    struct State
    {
        std::mutex mutex;
        bool ended = false;
        juce::StringArray addresses;
    };

    std::shared_ptr<State> state;
};
#endif

AsyncUrl::LookupStarter& replacedLookup()
{
    static AsyncUrl::LookupStarter starter;
    return starter;
}

/** The network library, set up once for the process. The file this code calls into is kept
    loaded for the rest of the process, so that a lookup of the library's own (a proxy's name, say)
    that a cancelled transfer gave up finishes in its code even after the plug-in has gone. The
    file is found at run time: which one the build links (OpenSSL's or GnuTLS's flavour) differs
    between systems. */
struct NetworkLibrary
{
    juce::String keptFile;
    bool ready = false;
};

const NetworkLibrary& networkLibrary()
{
    static const NetworkLibrary library = []
    {
        NetworkLibrary result;
        Dl_info curl {}, own {};
        const bool found = ::dladdr (reinterpret_cast<void*> (&curl_easy_init), &curl) != 0 && curl.dli_fname != nullptr
                           && ::dladdr (reinterpret_cast<void*> (&AsyncUrl::getKeptNetworkLibrary), &own) != 0;

        // An address inside this module is a call stub, not the library.
        if (found && curl.dli_fbase != own.dli_fbase
            && ::dlopen (curl.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr)
            result.keptFile = juce::String::fromUTF8 (curl.dli_fname);
        else
            juce::Logger::writeToLog ("Update check: the network library cannot be kept loaded; a cancelled fetch waits for its lookups.");

        result.ready = curl_global_init (CURL_GLOBAL_DEFAULT) == CURLE_OK;
        return result;
    }();

    return library;
}

/** How long each wait for the network lasts at most, so that a cancel is seen at once. */
constexpr int pollMs = 10;
} // namespace

//==============================================================================
/** One fetch on its own thread. It reaches its owner only under the message-manager lock and only
    while it has not been cancelled; the owner cancels on the message thread, which cannot run while
    this thread holds that lock, so a cancelled fetch never touches an owner that has gone.

    Nothing in it waits for longer than a poll: the name is looked up by the system's helper
    threads, and the transfer runs step by step, so a cancel ends it within a poll whatever the
    server or the lookup does. */
class AsyncUrl::Worker : public juce::Thread
{
public:
    Worker (AsyncUrl& ownerToReport, const juce::URL& address, int modeToUse, int stallMs, int overallMsToUse,
            LookupStarter lookupToUse)
        : juce::Thread ("url"), owner (&ownerToReport), url (address), mode (modeToUse), stallTimeoutMs (stallMs),
          overallMs (overallMsToUse), startLookup (std::move (lookupToUse))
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
        startedMs = juce::Time::getMillisecondCounterHiRes();

        int status = 0;
        Failure why = Failure::none;
        juce::String text;
        juce::Image image;

        if (mode == textMode)
            text = fetchText (status, why);
        else if (mode == imageMode)
            image = fetchImage();

        if (isCancelled() || (mode != textMode && mode != imageMode))
            return;

        const juce::MessageManagerLock lock (this);

        if (! lock.lockWasGained() || isCancelled())
            return;

        owner->deliver (status, why, text, image);
    }

private:
    static double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }
    bool isCancelled() const { return cancelled.load() || threadShouldExit(); }
    bool isPastDeadline() const { return nowMs() - startedMs >= (double) overallMs; }

    /** The numeric addresses of host, waiting at most as long as a connection may take. */
    Failure lookUp (const juce::String& host, juce::StringArray& addresses)
    {
        std::unique_ptr<PendingLookup> pending (startLookup ? startLookup (host) : std::make_unique<SystemLookup> (host));
        const auto begin = nowMs();

        while (pending != nullptr && ! pending->hasEnded())
        {
            if (isCancelled() || nowMs() - begin >= (double) stallTimeoutMs)
                return Failure::status;

            if (isPastDeadline())
                return Failure::timedOut;

            wait (pollMs);
        }

        if (pending != nullptr)
            addresses = pending->getAddresses();

        return addresses.isEmpty() ? Failure::status : Failure::none;
    }

    /** What one request gathers; the network library's callbacks write into it. */
    struct Exchange
    {
        juce::MemoryBlock body;
        size_t limit = 0;
        bool tooLong = false, headersEnded = false;
        double lastBytesMs = 0.0;

        static size_t takeBody (char* data, size_t size, size_t count, void* self)
        {
            auto& exchange = *static_cast<Exchange*> (self);
            const auto bytes = size * count;
            exchange.lastBytesMs = nowMs();

            // One byte beyond the limit tells a reply that is too long; the transfer stops there.
            const auto room = exchange.limit + 1 - exchange.body.getSize();
            exchange.body.append (data, juce::jmin (bytes, room));

            if (exchange.body.getSize() > exchange.limit)
            {
                exchange.tooLong = true;
                return 0;
            }

            return bytes;
        }

        static size_t takeHeader (char* data, size_t size, size_t count, void* self)
        {
            auto& exchange = *static_cast<Exchange*> (self);
            const auto bytes = size * count;
            exchange.lastBytesMs = nowMs();

            if ((bytes == 2 && data[0] == '\r' && data[1] == '\n') || (bytes == 1 && data[0] == '\n'))
                exchange.headersEnded = true;

            return bytes;
        }
    };

    /** One request, no redirect followed: its status (0 without a whole head), its body and, for
        a redirect, its target as given. */
    Failure request (const juce::URL& address, juce::MemoryBlock& body, size_t limit, int& status, juce::String& location)
    {
        status = 0;
        const auto text = address.toString (true);
        const bool secure = text.startsWithIgnoreCase ("https://");
        const auto host = address.getDomain();

        if (! networkLibrary().ready || host.isEmpty() || ! (secure || text.startsWithIgnoreCase ("http://")))
            return Failure::status;

        juce::StringArray addresses;

        if (const auto why = lookUp (host, addresses); why != Failure::none)
            return why;

        // The transfer connects to the addresses found: the network library looks nothing up.
        const int port = address.getPort() > 0 ? address.getPort() : (secure ? 443 : 80);
        const auto pinned = host + ":" + juce::String (port) + ":" + addresses.joinIntoString (",");

        std::unique_ptr<CURLM, decltype (&curl_multi_cleanup)> multi (curl_multi_init(), curl_multi_cleanup);
        std::unique_ptr<CURL, decltype (&curl_easy_cleanup)> easy (curl_easy_init(), curl_easy_cleanup);
        std::unique_ptr<curl_slist, decltype (&curl_slist_free_all)> resolve (curl_slist_append (nullptr, pinned.toRawUTF8()),
                                                                            curl_slist_free_all);

        if (multi == nullptr || easy == nullptr || resolve == nullptr)
            return Failure::status;

        Exchange exchange;
        exchange.limit = limit;
        exchange.lastBytesMs = nowMs();

        auto* e = easy.get();
        curl_easy_setopt (e, CURLOPT_URL, text.toRawUTF8());
        curl_easy_setopt (e, CURLOPT_RESOLVE, resolve.get());
        curl_easy_setopt (e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt (e, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt (e, CURLOPT_NOSIGNAL, 1L);
        // A lookup of the library's own is left to finish by itself only where the library
        // stays loaded; otherwise cleaning up waits for it.
        curl_easy_setopt (e, CURLOPT_QUICK_EXIT, networkLibrary().keptFile.isNotEmpty() ? 1L : 0L);
        curl_easy_setopt (e, CURLOPT_CONNECTTIMEOUT_MS, (long) stallTimeoutMs);
        curl_easy_setopt (e, CURLOPT_USERAGENT, "Ferrowin");
        curl_easy_setopt (e, CURLOPT_WRITEFUNCTION, &Exchange::takeBody);
        curl_easy_setopt (e, CURLOPT_WRITEDATA, &exchange);
        curl_easy_setopt (e, CURLOPT_HEADERFUNCTION, &Exchange::takeHeader);
        curl_easy_setopt (e, CURLOPT_HEADERDATA, &exchange);

        if (curl_multi_add_handle (multi.get(), e) != CURLM_OK)
            return Failure::status;

        Failure why = Failure::none;
        size_t reported = 0;

        for (;;)
        {
            int running = 0;

            if (curl_multi_perform (multi.get(), &running) != CURLM_OK)
                break;

            if (exchange.body.getSize() != reported)
            {
                reported = exchange.body.getSize();
                curl_off_t total = -1;

                if (curl_easy_getinfo (e, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total) == CURLE_OK && total > 0)
                    reportProgress ((float) reported / (float) total);
            }

            if (running == 0 || exchange.tooLong || isCancelled())
                break;

            if (isPastDeadline())
            {
                why = Failure::timedOut;
                break;
            }

            // Nothing at all for this long: a stall, or no answer.
            if (nowMs() - exchange.lastBytesMs >= (double) stallTimeoutMs)
            {
                why = exchange.headersEnded ? Failure::cutShort : Failure::status;
                break;
            }

            curl_multi_poll (multi.get(), nullptr, 0, pollMs, nullptr);
        }

        CURLcode result = CURLE_OK;
        bool ended = false;
        int left = 0;

        while (auto* message = curl_multi_info_read (multi.get(), &left))
            if (message->msg == CURLMSG_DONE && message->easy_handle == e)
            {
                result = message->data.result;
                ended = true;
            }

        long code = 0;

        if (exchange.headersEnded && curl_easy_getinfo (e, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK)
            status = (int) code;

        if (exchange.tooLong)
            why = Failure::tooLong;
        else if (why == Failure::none && (! ended || result != CURLE_OK))
            why = exchange.headersEnded ? Failure::cutShort : Failure::status;

        if (why == Failure::none && status >= 300 && status <= 399)
        {
            curl_header* header = nullptr;

            if (curl_easy_header (e, "Location", 0, CURLH_HEADER, -1, &header) == CURLHE_OK && header != nullptr)
                location = juce::String::fromUTF8 (header->value).trim();
        }

        // Taken out of the transfer before either is cleaned up.
        curl_multi_remove_handle (multi.get(), e);
        body = std::move (exchange.body);
        return why;
    }

    /** Fetches address, following its redirects; the status is the last answer's. */
    Failure fetch (juce::URL address, juce::MemoryBlock& body, size_t limit, int& status)
    {
        for (int hop = 0;; ++hop)
        {
            juce::String location;
            const auto why = request (address, body, limit, status, location);

            // A redirect without a target keeps its own body as the reply.
            if (why != Failure::none || status < 300 || status > 399 || location.isEmpty())
                return why;

            auto target = redirectTarget (address, location);

            if (target.isEmpty() || hop >= maxRedirects)
                return Failure::refusedRedirect;

            // Moved, not copied: the framework copies an address's empty post data with a null
            // pointer.
            address = std::move (target);
        }
    }

    void reportProgress (float progress)
    {
        const juce::MessageManagerLock lock (this);

        if (lock.lockWasGained() && ! isCancelled())
            owner->deliverProgress (progress);
    }

    juce::String fetchText (int& status, Failure& why)
    {
        juce::MemoryBlock body;
        why = fetch (url, body, (size_t) maxTextBytes, status);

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

            if (fetch (url, data, (size_t) maxImageBytes, status) != Failure::none)
                data.reset();
        }

        if (data.getSize() < 5)
            return {};

        return juce::ImageFileFormat::loadFrom (data.getData(), data.getSize());
    }

    AsyncUrl* const owner;
    const juce::URL url;
    const int mode;
    const int stallTimeoutMs, overallMs;
    const LookupStarter startLookup;
    double startedMs = 0.0;
    std::atomic<bool> cancelled { false };
};

//==============================================================================
AsyncUrl::AsyncUrl() = default;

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

    worker = std::make_unique<Worker> (*this, url, mode, stallTimeoutMs, overallDeadlineMs, replacedLookup());
    return worker->startThread();
}

void AsyncUrl::cancel()
{
    if (worker == nullptr)
        return;

    // The fetch ends within a poll of being cancelled, whatever the network does: it is joined
    // here, so no thread of this code outlives its owner.
    worker->cancel();
    worker->waitForThreadToExit (-1);
    worker.reset();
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

juce::String AsyncUrl::getKeptNetworkLibrary()
{
    return networkLibrary().keptFile;
}

AsyncUrl::LookupStarter AsyncUrl::setLookupStarter (LookupStarter starter)
{
    return std::exchange (replacedLookup(), std::move (starter));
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
