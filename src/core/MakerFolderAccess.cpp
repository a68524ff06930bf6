#include "core/MakerFolderAccess.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
void addOwnerWriteBit (const juce::File& entry)
{
    struct stat info;
    const auto path = entry.getFullPathName().toRawUTF8();

    if (::lstat (path, &info) != 0 || S_ISLNK (info.st_mode))
        return;

    if ((info.st_mode & S_IWUSR) == 0)
        ::chmod (path, (info.st_mode & 07777) | S_IWUSR);

    if (S_ISDIR (info.st_mode))
        for (const auto& child : entry.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            addOwnerWriteBit (child);
}

/** One check's state while it waits for the user or the administrator prompt. */
struct Check
{
    juce::File folder;
    MakerFolderAccessCheck::Services services;

    bool attempt() const
    {
        if (! folder.hasWriteAccess())
            addOwnerWriteAccess (folder);

        return services.probe (folder);
    }

    static void secondAttempt (std::shared_ptr<Check> check)
    {
        if (check->attempt())
            return;

        check->services.showAlert (MakerFolderAccessCheck::AlertKind::warning,
                                   "Can't get write access to config directory: " + check->folder.getFullPathName() + "\n"
                                       + "Please verify the access rights for your computer user.",
                                   [] {});
        check->services.showFolder (check->folder);
    }

    static void offerOwnership (std::shared_ptr<Check> check, const juce::String& owner, const juce::String& user)
    {
        const auto text = "Warning: The config directory is currently owned by '" + owner
                        + "'. To function properly, the owner should be '" + user + "'. Press 'OK' to fix it.";

        check->services.showAlert (MakerFolderAccessCheck::AlertKind::warning,
                                   text,
                                   [check, user]
                                   {
                                       check->services.runPrivileged (MakerFolderAccessCheck::ownershipCommand (user, check->folder),
                                                                      [check, user]
                                                                      {
                                                                          if (check->services.ownerName (check->folder) != user)
                                                                              return secondAttempt (check);

                                                                          check->services.showAlert (
                                                                              MakerFolderAccessCheck::AlertKind::information,
                                                                              "The ownership of the config directory has been corrected.",
                                                                              [check] { secondAttempt (check); });
                                                                      });
                                   });
    }
};
} // namespace

void addOwnerWriteAccess (const juce::File& folder)
{
    addOwnerWriteBit (folder);
}

bool probeWriteAccess (const juce::File& folder)
{
    if (! folder.createDirectory().wasOk())
        return false;

    // mkstemp picks the name and creates the file in one step: it can never be one that exists.
    auto pattern = (folder.getFullPathName() + "/.write-probe-XXXXXX").toStdString();
    const auto descriptor = ::mkstemp (pattern.data());

    if (descriptor < 0)
        return false;

    ::close (descriptor);
    ::unlink (pattern.c_str());
    return true;
}

juce::StringArray MakerFolderAccessCheck::ownershipCommand (const juce::String& userName, const juce::File& folder)
{
    return { "pkexec", "chown", "--", userName, folder.getFullPathName() };
}

void MakerFolderAccessCheck::run (const juce::File& folder, Services services)
{
    auto check = std::make_shared<Check>();
    check->folder = folder;
    check->services = std::move (services);

    if (check->attempt())
        return;

    const auto owner = check->services.ownerName (folder);
    const auto user = check->services.userName();

    if (owner.isEmpty() || user.isEmpty() || owner == user)
        return Check::secondAttempt (check);

    Check::offerOwnership (check, owner, user);
}
