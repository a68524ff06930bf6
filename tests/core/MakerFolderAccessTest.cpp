// The maker folder's access check: the write repair, the probe, and the order of questions and
// commands when the folder cannot be written, with the desktop and the accounts faked.

#include "core/MakerFolderAccess.h"

#include "ScopedConfigFolder.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The mask drops the file type, so a directory with st_mode 040700 compares as 0700. lstat looks
// at the name itself and not through a link.
mode_t modeOf (const juce::File& f)
{
    struct stat info;
    EXPECT_EQ (::lstat (f.getFullPathName().toRawUTF8(), &info), 0) << f.getFullPathName();
    return info.st_mode & 07777;
}

// chmod ignores the umask, so a test gets exactly the bits it names. The assertion returns from
// this helper only; the calling test goes on after a failure.
void setMode (const juce::File& f, mode_t mode)
{
    ASSERT_EQ (::chmod (f.getFullPathName().toRawUTF8(), mode), 0);
}

/** A desktop that records what the check asks of it; alerts close at once. */
struct FakeDesktop
{
    // One log for alerts, commands, folder views and probes together, so that comparing it checks
    // their order as well as their content. Owner and user name lookups are not logged.
    juce::StringArray events;
    juce::String owner = "someone";
    // What a privileged command leaves as the owner. When it equals owner it plays a cancelled
    // prompt: the command finishes but nothing has changed.
    juce::String ownerAfterCommand = "someone";
    // Answers for successive probes, taken from the front. Once they are used up, further probes
    // fail.
    std::vector<bool> probeResults;

    // The callbacks hold a pointer to this object, so it has to stay alive and in place while the
    // check runs. Alerts and commands finish before they return, which lets a test read events as
    // soon as run() is back.
    MakerFolderAccessCheck::Services services()
    {
        MakerFolderAccessCheck::Services s;
        s.showAlert = [this] (MakerFolderAccessCheck::AlertKind kind, const juce::String& text, std::function<void()> onClosed)
        {
            events.add ((kind == MakerFolderAccessCheck::AlertKind::warning ? "warning: " : "information: ") + text);
            onClosed();
        };
        s.runPrivileged = [this] (const juce::StringArray& arguments, std::function<void()> onFinished)
        {
            events.add ("run: " + arguments.joinIntoString ("|"));
            // Set before onFinished, since the check can tell a repair from a cancelled prompt
            // only by asking for the owner again.
            owner = ownerAfterCommand;
            onFinished();
        };
        s.showFolder = [this] (const juce::File& folder) { events.add ("show: " + folder.getFullPathName()); };
        s.ownerName = [this] (const juce::File&) { return owner; };
        s.userName = [] { return juce::String ("me"); };
        s.probe = [this] (const juce::File&)
        {
            const bool result = probeResults.empty() ? false : probeResults.front();
            if (! probeResults.empty())
                probeResults.erase (probeResults.begin());
            events.add (result ? "probe ok" : "probe failed");
            return result;
        };
        return s;
    }
};
} // namespace

TEST (MakerFolderAccess, WriteRepairAddsTheOwnerBitOnlyAndSkipsLinks)
{
    ScopedConfigFolder config;
    const auto maker = config.getMakerFolder();
    const auto presets = maker.getChildFile ("Presets");
    const auto preset = presets.getChildFile ("a.preset");
    const auto settings = maker.getChildFile ("global.conf");
    const auto outside = config.getFolder().getChildFile ("outside.txt");

    ASSERT_TRUE (preset.create().wasOk());
    ASSERT_TRUE (settings.create().wasOk());
    ASSERT_TRUE (outside.create().wasOk());
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), maker.getChildFile ("link").getFullPathName().toRawUTF8()), 0);

    // None of these five has the owner's write bit now. The repair should add 0200 and nothing
    // else: 0404 becomes 0604, 0551 becomes 0751. The outside file is reached only through the
    // link and stays at 0444.
    setMode (outside, 0444);
    setMode (preset, 0404);
    setMode (settings, 0440);
    setMode (presets, 0551);
    setMode (maker, 0500);

    addOwnerWriteAccess (maker);

    EXPECT_EQ (modeOf (maker), 0700u);
    EXPECT_EQ (modeOf (presets), 0751u);
    EXPECT_EQ (modeOf (preset), 0604u);
    EXPECT_EQ (modeOf (settings), 0640u);
    EXPECT_EQ (modeOf (outside), 0444u) << "a link's target is not the folder's";

    // A link in the folder's own place: what it points at keeps its mode.
    const auto elsewhere = config.getFolder().getChildFile ("elsewhere");
    const auto linkedMaker = config.getFolder().getChildFile ("linked maker");
    ASSERT_TRUE (elsewhere.createDirectory().wasOk());
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), linkedMaker.getFullPathName().toRawUTF8()), 0);
    setMode (elsewhere, 0500);
    addOwnerWriteAccess (linkedMaker);
    EXPECT_EQ (modeOf (elsewhere), 0500u);
    setMode (elsewhere, 0700);
}

TEST (MakerFolderAccess, ProbeUsesAFreshNameAndLeavesTheUsersFiles)
{
    ScopedConfigFolder config;
    const auto maker = config.getMakerFolder();

    // A missing folder is created by the probe.
    EXPECT_TRUE (probeWriteAccess (maker));
    EXPECT_TRUE (maker.isDirectory());
    EXPECT_EQ (maker.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    // A user's file with a likely temporary name: a probe that used a fixed name could overwrite
    // or delete it.
    ASSERT_TRUE (maker.getChildFile (".tmp").replaceWithText ("the user's own"));
    EXPECT_TRUE (probeWriteAccess (maker));
    EXPECT_EQ (maker.getChildFile (".tmp").loadFileAsString(), "the user's own");
    EXPECT_EQ (maker.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // A file where the folder should be cannot take a probe.
    const auto blocked = config.getFolder().getChildFile ("blocked");
    ASSERT_TRUE (blocked.replaceWithText ("a file"));
    EXPECT_FALSE (probeWriteAccess (blocked));
    EXPECT_EQ (blocked.loadFileAsString(), "a file");
}

TEST (MakerFolderAccess, ProbeFailsInAFolderWithoutWriteAccessAndLeavesNothing)
{
    // Permission bits do not bind the superuser, so the probes below would succeed there.
    if (! testenv::writePermissionsApply())
        GTEST_SKIP() << "the superuser writes anywhere";

    ScopedConfigFolder config;
    const auto maker = config.getMakerFolder();
    ASSERT_TRUE (maker.createDirectory().wasOk());
    ASSERT_TRUE (maker.getChildFile ("global.conf").replaceWithText ("kept"));

    setMode (maker, 0555);
    EXPECT_FALSE (probeWriteAccess (maker));
    // Nor can a folder be made inside one that cannot be written.
    EXPECT_FALSE (probeWriteAccess (maker.getChildFile ("Presets")));
    // With access restored, the last probe shows that the mode alone caused the failures.
    setMode (maker, 0755);

    EXPECT_EQ (maker.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_EQ (maker.getChildFile ("global.conf").loadFileAsString(), "kept");
    EXPECT_TRUE (probeWriteAccess (maker));
}

TEST (MakerFolderAccess, QuestionsAndCommandsInOrder)
{
    ScopedConfigFolder config;
    const auto folder = config.getMakerFolder();
    const auto path = folder.getFullPathName();
    const juce::String ownership = "warning: Warning: The config directory is currently owned by 'someone'. To function properly, the owner should be 'me'. Press 'OK' to fix it.";
    const juce::String command = "run: pkexec|chown|-h|--|me|" + path;
    const juce::String noAccess = "warning: Can't get write access to config directory: " + path + "\nPlease verify the access rights for your computer user.";

    struct Case
    {
        const char* what;
        std::vector<bool> probes;
        juce::String owner, ownerAfterCommand;
        juce::StringArray expected;
    };

    // A good first probe ends the check with no alert. The ownership question comes only when the
    // owner is known and is not the user; an empty name skips it. The success message needs a
    // changed owner. After a failed first probe a second one follows whether or not a command ran,
    // and only if that fails too come the access warning and the folder view.
    const Case cases[] = {
        { "writable", { true }, "someone", "someone", { "probe ok" } },
        { "owned by another user, repaired",
          { false, true },
          "someone",
          "me",
          { "probe failed", ownership, command, "information: The ownership of the config directory has been corrected.", "probe ok" } },
        { "owned by another user, prompt cancelled",
          { false, false },
          "someone",
          "someone",
          { "probe failed", ownership, command, "probe failed", noAccess, "show: " + path } },
        { "owned by the user, still not writable", { false, false }, "me", "me", { "probe failed", "probe failed", noAccess, "show: " + path } },
        { "owner unknown", { false, false }, "", "", { "probe failed", "probe failed", noAccess, "show: " + path } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FakeDesktop desktop;
        desktop.probeResults = c.probes;
        desktop.owner = c.owner;
        desktop.ownerAfterCommand = c.ownerAfterCommand;

        MakerFolderAccessCheck::run (folder, desktop.services());
        EXPECT_EQ (desktop.events, c.expected);
    }
}

TEST (MakerFolderAccess, OwnershipCommandKeepsOddNamesAsSingleArguments)
{
    // Quotes and a space would break up a shell command line; as separate list elements they need
    // no escaping. The user name "-rf" looks like an option and counts as a name only because it
    // stands after "--".
    const juce::File folder ("/home/o'brien \"x\"/.config/Sarnivo");
    const auto command = MakerFolderAccessCheck::ownershipCommand ("-rf", folder);
    EXPECT_EQ (command, juce::StringArray ("pkexec", "chown", "-h", "--", "-rf", folder.getFullPathName()));
}
