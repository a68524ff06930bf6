/*
 * Looks up account names by user id in the passwd database on Linux, BSD and macOS, and elsewhere
 * asks JUCE. The passwd lookups share one reader, whose callback must copy out what it needs
 * before the buffer goes.
 */
#include "platform/UserAccounts.h"

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <pwd.h>
 #include <sys/stat.h>
 #include <unistd.h>

 #include <vector>

namespace
{
/** The passwd entry of a user id, read with the reentrant call; the callback sees it while its
    buffer lives. */
template <typename Reader>
juce::String readAccount (uid_t uid, Reader reader)
{
    const auto suggested = ::sysconf (_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no size, hence the 16384 bytes.
    std::vector<char> buffer ((size_t) (suggested > 0 ? suggested : 16384));
    struct passwd entry;
    struct passwd* found = nullptr;

    // An id without an entry still returns 0, with found left null, so both are checked.
    if (::getpwuid_r (uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return {};

    return reader (*found);
}

juce::String loginOf (const struct passwd& entry)
{
    return entry.pw_name != nullptr ? juce::String::fromUTF8 (entry.pw_name) : juce::String();
}
} // namespace

juce::String userAccounts::loginName()
{
    return readAccount (::getuid(), loginOf);
}

juce::String userAccounts::fullName()
{
    return readAccount (::getuid(), [] (const struct passwd& entry) { return fullNameFromComment (entry.pw_gecos, loginOf (entry)); });
}

juce::String userAccounts::ownerLoginName (const juce::File& file)
{
    struct stat info;

    // lstat examines the link itself; stat would report the owner of its target.
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || S_ISLNK (info.st_mode))
        return {};

    return readAccount (info.st_uid, loginOf);
}
#else
juce::String userAccounts::loginName() { return juce::SystemStats::getLogonName(); }
juce::String userAccounts::fullName() { return juce::SystemStats::getFullUserName(); }
juce::String userAccounts::ownerLoginName (const juce::File&) { return {}; }
#endif

juce::String userAccounts::fullNameFromComment (const char* comment, const juce::String& login)
{
    // "Studio,Room 5" gives "Studio"; ",Room 5", blanks or a null comment give the login.
    const auto name = juce::String::fromUTF8 (comment != nullptr ? comment : "").upToFirstOccurrenceOf (",", false, false).trim();
    return name.isNotEmpty() ? name : login;
}
