#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** Background URL worker of the editor (thread "url"): built idle; its owner adds listeners and
    stops the thread before it goes away. */
class AsyncUrl : public juce::Thread
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void urlLoaded (AsyncUrl* source, const juce::String& text) = 0;
        virtual void urlFailed (AsyncUrl* source) = 0;
        virtual void imageLoaded (AsyncUrl* source, const juce::Image& image) = 0;
        virtual void urlProgress (AsyncUrl*, int /*bytesDone*/, int /*bytesTotal*/) {}
    };

    AsyncUrl() : juce::Thread ("url") {}
    ~AsyncUrl() override { stopThread (2000); }

    /** Adds a listener once; a second add of the same listener is ignored. */
    void addListener (Listener* listener)
    {
        if (std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
            listeners.push_back (listener);
    }

    void removeListener (Listener* listener)
    {
        listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
    }

    /** Last HTTP status; 0 without a connection, -1 while a lookup has not answered. */
    int getStatusCode() const noexcept { return statusCode; }

    /** Prepares a text lookup of an address; startThread runs it. */
    void prepareTextLookup (const juce::URL& address)
    {
        url = address;
        statusCode = -1;
    }

    const juce::URL& getUrl() const noexcept { return url; }

    void run() override {}

private:
    std::vector<Listener*> listeners;
    juce::URL url;
    int statusCode = 0;

    JUCE_DECLARE_NON_COPYABLE (AsyncUrl)
};
