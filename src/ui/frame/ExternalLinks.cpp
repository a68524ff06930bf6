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

namespace
{
#if JUCE_LINUX || JUCE_BSD
/** Launched openers still running; finished ones are collected at the next launch, so no child
    stays behind unreaped. */
juce::OwnedArray<juce::ChildProcess>& runningOpeners()
{
    static juce::OwnedArray<juce::ChildProcess> openers;
    return openers;
}

bool launchOnDesktop (const juce::StringArray& arguments)
{
    auto& openers = runningOpeners();

    for (int i = openers.size(); --i >= 0;)
        if (! openers.getUnchecked (i)->isRunning())
            openers.remove (i);

    auto opener = std::make_unique<juce::ChildProcess>();

    if (! opener->start (arguments, 0))
        return false;

    openers.add (opener.release());
    return true;
}
#else
bool launchOnDesktop (const juce::StringArray& arguments)
{
    return juce::URL (arguments[arguments.size() - 1]).launchInDefaultBrowser();
}
#endif

LinkLauncher& replacedLauncher()
{
    static LinkLauncher launcher;
    return launcher;
}
} // namespace

LinkLauncher setLinkLauncher (LinkLauncher launcher)
{
    return std::exchange (replacedLauncher(), std::move (launcher));
}

namespace
{
bool launch (const juce::StringArray& arguments)
{
    const auto& launcher = replacedLauncher();
    return launcher ? launcher (arguments) : launchOnDesktop (arguments);
}
} // namespace

bool openExternalLink (const juce::String& address)
{
    if (! isOpenableLink (address))
        return false;

    return launch ({ "xdg-open", address });
}

bool openFolderInFileBrowser (const juce::File& folder)
{
    // A full path begins with "/", so the opener never reads it as an option.
    if (! folder.isDirectory())
        return false;

    return launch ({ "xdg-open", folder.getFullPathName() });
}
