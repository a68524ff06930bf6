#include "ui/frame/ExternalLinks.h"

bool isOpenableLink (const juce::String& address)
{
    if (! (address.startsWithIgnoreCase ("https://") || address.startsWithIgnoreCase ("mailto:")))
        return false;

    for (auto c : address)
        if (c <= 0x20 || c == 0x7f)
            return false;

    return address.length() > 8;
}

#if JUCE_LINUX || JUCE_BSD
namespace
{
/** Launched openers still running; finished ones are collected at the next launch, so no child
    stays behind unreaped. */
juce::OwnedArray<juce::ChildProcess>& runningOpeners()
{
    static juce::OwnedArray<juce::ChildProcess> openers;
    return openers;
}
} // namespace

bool openExternalLink (const juce::String& address)
{
    if (! isOpenableLink (address))
        return false;

    auto& openers = runningOpeners();

    for (int i = openers.size(); --i >= 0;)
        if (! openers.getUnchecked (i)->isRunning())
            openers.remove (i);

    auto opener = std::make_unique<juce::ChildProcess>();

    if (! opener->start (juce::StringArray { "xdg-open", address }, 0))
        return false;

    openers.add (opener.release());
    return true;
}
#else
bool openExternalLink (const juce::String& address)
{
    return isOpenableLink (address) && juce::URL (address).launchInDefaultBrowser();
}
#endif
