#include "ui/frame/ExternalLinks.h"

#if JUCE_LINUX || JUCE_BSD
 #include <fcntl.h>
 #include <sys/resource.h>
 #include <sys/wait.h>
 #include <unistd.h>

 #include <cerrno>
 #include <string>
 #include <vector>
#endif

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
/** The full path of a program found on PATH; empty when there is none to run. */
juce::String findProgram (const juce::String& name)
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/local/bin:/usr/bin:/bin");

    for (const auto& folder : juce::StringArray::fromTokens (path, ":", {}))
        if (folder.startsWithChar ('/'))
            if (const auto candidate = juce::File (folder).getChildFile (name); candidate.existsAsFile()
                && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
                return candidate.getFullPathName();

    return {};
}

/** One above the highest descriptor number this process may hold. */
int descriptorLimit()
{
    rlimit limit {};

    if (::getrlimit (RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > (1u << 20))
        return 1 << 20;

    return (int) limit.rlim_cur;
}

/** Marks every descriptor above the standard three close-on-exec, so that nothing the host opened
    without that flag (audio devices, sockets) reaches the program started next. Only
    async-signal-safe calls: it runs in a child between fork and exec. */
void closeAboveStandardOnExec (int limit) noexcept
{
   #if defined(CLOSE_RANGE_CLOEXEC)
    if (::close_range (3, ~0u, CLOSE_RANGE_CLOEXEC) == 0)
        return;
   #endif

    for (int fd = 3; fd < limit; ++fd)
        ::fcntl (fd, F_SETFD, FD_CLOEXEC);
}

/** Starts the opener detached: a middle process starts it and ends at once, is reaped here, and
    the opener then belongs to the system's reaper, so no finished opener stays behind as a
    defunct child of the host. True once the opener's program has been started. */
bool launchOnDesktop (const juce::StringArray& arguments)
{
    const auto program = findProgram (arguments[0]);

    if (program.isEmpty())
        return false;

    // Everything the children use is made before forking: between fork and exec a child of a
    // threaded process may only make async-signal-safe calls.
    std::vector<std::string> texts { program.toStdString() };

    for (int i = 1; i < arguments.size(); ++i)
        texts.push_back (arguments[i].toStdString());

    std::vector<char*> argv;

    for (auto& text : texts)
        argv.push_back (text.data());

    argv.push_back (nullptr);

    // The opener reports a failed exec through this pipe; a successful exec closes it unwritten.
    int report[2];

    if (::pipe2 (report, O_CLOEXEC) != 0)
        return false;

    const int devNull = ::open ("/dev/null", O_RDWR | O_CLOEXEC);
    const int limit = descriptorLimit();
    const pid_t middle = ::fork();

    if (middle == 0)
    {
        if (const pid_t opener = ::fork(); opener == 0)
        {
            ::setsid();

            if (devNull >= 0)
                for (int fd = 0; fd <= 2; ++fd)
                    ::dup2 (devNull, fd);

            // The report pipe stays open until the exec, which closes it with the others.
            closeAboveStandardOnExec (limit);
            ::execv (argv[0], argv.data());
            const int error = errno;
            [[maybe_unused]] const auto written = ::write (report[1], &error, sizeof (error));
            ::_exit (127);
        }
        else
        {
            ::_exit (opener < 0 ? 1 : 0);
        }
    }

    ::close (report[1]);

    if (devNull >= 0)
        ::close (devNull);

    int status = 0;
    bool started = false;

    if (middle > 0)
    {
        while (::waitpid (middle, &status, 0) < 0 && errno == EINTR) {}

        int error = 0;
        ssize_t got = 0;

        while ((got = ::read (report[0], &error, sizeof (error))) < 0 && errno == EINTR) {}

        started = WIFEXITED (status) && WEXITSTATUS (status) == 0 && got == 0;
    }

    ::close (report[0]);
    return started;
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
