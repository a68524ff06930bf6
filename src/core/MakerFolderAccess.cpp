#include "core/MakerFolderAccess.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
void addOwnerWriteBits (int folder);

/** Gives the entry of this name inside the opened folder its owner write bit. Acts through the
    folder's descriptor and never follows a link: a link put in the entry's place is left alone. */
void addOwnerWriteBit (int parent, const char* name)
{
    struct stat info;

    if (::fstatat (parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK (info.st_mode))
        return;

    if (! S_ISDIR (info.st_mode))
    {
        if ((info.st_mode & S_IWUSR) == 0)
            ::fchmodat (parent, name, (info.st_mode & 07777) | S_IWUSR, AT_SYMLINK_NOFOLLOW);
        return;
    }

    // A folder its owner cannot read yet gets its bits through the name first (still no link).
    auto folder = ::openat (parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);

    if (folder < 0 && ::fchmodat (parent, name, (info.st_mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW) == 0)
        folder = ::openat (parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);

    if (folder >= 0)
        addOwnerWriteBits (folder);
}

/** The opened folder and everything in it; closes the descriptor. */
void addOwnerWriteBits (int folder)
{
    struct stat info;

    if (::fstat (folder, &info) == 0 && (info.st_mode & S_IWUSR) == 0)
        ::fchmod (folder, (info.st_mode & 07777) | S_IWUSR);

    auto* dir = ::fdopendir (folder);

    if (dir == nullptr)
    {
        ::close (folder);
        return;
    }

    while (const auto* entry = ::readdir (dir))
        if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
            addOwnerWriteBit (::dirfd (dir), entry->d_name);

    ::closedir (dir);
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
    // Through the parent's descriptor: the folder's own name is never followed as a link.
    const auto parent = ::open (folder.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (parent < 0)
        return;

    addOwnerWriteBit (parent, folder.getFileName().toRawUTF8());
    ::close (parent);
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
    // "-h": a link put in the folder's place changes owner itself; what it points at keeps its own.
    return { "pkexec", "chown", "-h", "--", userName, folder.getFullPathName() };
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
