// Settings files that cannot be used as they should, each met by the product in a process of its
// own: a name that stands for no regular file (a pipe, whose opening for reading waits for a
// writer; a link to /dev/zero, which never ends; a folder), and a disk that takes no more.

#include "ScopedConfigFolder.h"
#include "core/GlobalParamList.h"
#include "core/ProductParameters.h"
#include "core/SarnivoTemplateAudioProcessor.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// The file's own names stay its own when it is compiled in a batch with others.
namespace settingsFileFaultsTest
{
namespace
{
/** Stops a runaway copy at this size, so that old faults cannot fill the machine's disk. */
void limitFileSize (rlim_t bytes)
{
    std::signal (SIGXFSZ, SIG_IGN);
    const struct rlimit limit { bytes, bytes };
    setrlimit (RLIMIT_FSIZE, &limit);
}

constexpr int changeCount = 10;

/** args: the config folder. Makes an instance, changes a product and a maker-wide setting ten
    times each, and writes what it found: "product <unreadable> global <unreadable> held <the
    product setting reads back> ms <the changes' time>". */
int constructAndChange (const juce::StringArray& args)
{
    setenv ("XDG_CONFIG_HOME", args[0].toRawUTF8(), 1);
    limitFileSize (16 * 1024 * 1024);

    SarnivoTemplateAudioProcessor processor;
    auto& controller = processor.paramController;
    auto& globals = processor.globalParamList;
    auto& sensitivity = globals.getParameter (GlobalParamList::mouseSensitivityIndex);
    const auto start = juce::Time::getMillisecondCounterHiRes();

    for (int i = 0; i < changeCount; ++i)
    {
        controller.setSetting ("kinds", "k", juce::String (i));
        sensitivity.setValue (true, 100 + i);
        globals.writeSettings ({ GlobalParamList::mouseSensitivityIndex });
    }

    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
    juce::String held;

    std::cout << "product " << (int) controller.isSettingsFileUnreadable() << " global " << (int) globals.isFileUnreadable() << " held "
              << (int) controller.getSetting ("kinds", "k", {}, held) << " ms " << (int) elapsed << std::endl;
    return 0;
}

const testenv::WorkerRegistration constructWorker ("constructAndChange", constructAndChange);

/** The bytes of the regular files in a folder and below, links not followed. */
juce::int64 bytesIn (const juce::File& folder)
{
    juce::int64 total = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
    {
        struct stat info;

        if (::lstat (entry.getFile().getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode))
            total += info.st_size;
    }

    return total;
}

enum class Kind
{
    pipe,
    linkToDevZero,
    folder
};

/** What stands at path, as lstat sees it. */
juce::String describe (const juce::File& path)
{
    struct stat info;

    if (::lstat (path.getFullPathName().toRawUTF8(), &info) != 0)
        return "missing";
    if (S_ISFIFO (info.st_mode))
        return "pipe";
    if (S_ISLNK (info.st_mode))
        return "link to " + path.getLinkedTarget().getFullPathName();
    if (S_ISDIR (info.st_mode))
        return "folder of " + juce::String (path.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"));
    return "file";
}

TEST (SettingsFileFaults, ANameThatStandsForNoRegularFileIsNeitherWaitedOnNorCopiedNorRetried)
{
    struct Case
    {
        const char* fileName;
        Kind kind;
        const char* what;
        juce::File folder;
        std::unique_ptr<juce::ChildProcess> worker;
    };

    std::vector<Case> cases;

    for (const char* fileName : { "global.conf", "Ferrowin.conf" })
    {
        cases.push_back ({ fileName, Kind::pipe, "a pipe", {}, {} });
        cases.push_back ({ fileName, Kind::linkToDevZero, "a link to /dev/zero", {}, {} });
        cases.push_back ({ fileName, Kind::folder, "a folder", {}, {} });
    }

    // All at once, each in a config folder of its own.
    for (auto& c : cases)
    {
        c.folder = testenv::homeFolder().getNonexistentChildFile ("kinds", "", false);
        const auto maker = c.folder.getChildFile ("Sarnivo");
        ASSERT_TRUE (maker.createDirectory().wasOk());
        const auto path = maker.getChildFile (c.fileName).getFullPathName();

        switch (c.kind)
        {
            case Kind::pipe: ASSERT_EQ (::mkfifo (path.toRawUTF8(), 0644), 0); break;
            case Kind::linkToDevZero: ASSERT_EQ (::symlink ("/dev/zero", path.toRawUTF8()), 0); break;
            case Kind::folder: ASSERT_TRUE (juce::File (path).getChildFile ("inside").create().wasOk()); break;
        }

        c.worker = testenv::startWorker ("constructAndChange", { c.folder.getFullPathName() });
        ASSERT_NE (c.worker, nullptr);
    }

    // A limit for them all; each takes well under a second.
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.fileName) + " as " + c.what);
        const auto maker = c.folder.getChildFile ("Sarnivo");
        const auto path = maker.getChildFile (c.fileName);
        const auto before = c.kind == Kind::pipe ? juce::String ("pipe")
                            : c.kind == Kind::folder ? juce::String ("folder of 1")
                                                     : juce::String ("link to /dev/zero");

        juce::String output;
        const int left = (int) juce::jmax ((juce::int64) 1, (juce::int64) deadline - (juce::int64) juce::Time::getMillisecondCounter());
        EXPECT_TRUE (testenv::finishWorker (*c.worker, left, output)) << "did not end in time: " << output;

        const bool product = juce::String (c.fileName) == "Ferrowin.conf";
        const auto fields = juce::StringArray::fromTokens (output.trim(), " ", {});
        EXPECT_EQ (fields.joinIntoString (" ").upToLastOccurrenceOf (" ms ", false, false),
                   juce::String ("product ") + (product ? "1" : "0") + " global " + (product ? "0" : "1") + " held " + (product ? "0" : "1"))
            << output;

        // Retries onto a folder would cost half a second a change.
        EXPECT_LT (fields[7].getIntValue(), 2000) << output;

        // Left as it was, and no copy of what it stands for.
        EXPECT_EQ (describe (path), before);
        EXPECT_LT (bytesIn (maker), 64 * 1024);
        c.folder.deleteRecursively();
    }
}
/** args: the config folder, which holds both settings files, each larger than 4 KiB. On a disk
    that takes at most 4 KiB a file, changes a product setting, a maker-wide setting and saves a
    preset, and writes the faults it was told of: "<setting> <global written> <global fault>
    <preset saved> <preset fault>". */
int writeOnAFullDisk (const juce::StringArray& args)
{
    setenv ("XDG_CONFIG_HOME", args[0].toRawUTF8(), 1);

    ParamController controller (createParameters(), "Ferrowin.conf");
    GlobalParamList globals;
    limitFileSize (4096);

    controller.setSetting ("ui", "scale", "1.50");
    const auto settingFault = controller.takeSettingFault();

    globals.getParameter (GlobalParamList::sliderModeIndex).setValueFromText ("linear");
    const bool globalWritten = globals.writeSettings ({ GlobalParamList::sliderModeIndex });
    const auto globalFault = globals.takeWriteFault();

    const bool presetSaved = controller.saveAsUserPreset (controller.findFreeUserPresetSlot(), "Full");
    const auto presetFault = controller.getParamManager().storeFault;

    std::cout << (int) settingFault << " " << (int) globalWritten << " " << (int) globalFault << " " << (int) presetSaved << " "
              << (int) presetFault << std::endl;
    return 0;
}

const testenv::WorkerRegistration fullDiskWorker ("writeOnAFullDisk", writeOnAFullDisk);

TEST (SettingsFileFaults, WritesOnAFullDiskAreReportedAndLeaveBothFilesAsTheyWere)
{
    ScopedConfigFolder config;
    const auto maker = config.getMakerFolder();
    ASSERT_TRUE (maker.createDirectory().wasOk());
    const auto padding = "<notes text=\"" + juce::String::repeatedString ("n", 5000) + "\"/>";
    const auto product = "<Sarnivo><ui scale=\"1.00\"/>" + padding + "</Sarnivo>";
    const auto shared = "<Sarnivo><sliderMode>velocity</sliderMode>" + padding + "</Sarnivo>";
    ASSERT_TRUE (maker.getChildFile ("Ferrowin.conf").replaceWithText (product));
    ASSERT_TRUE (maker.getChildFile ("global.conf").replaceWithText (shared));

    auto worker = testenv::startWorker ("writeOnAFullDisk", { config.getFolder().getFullPathName() });
    ASSERT_NE (worker, nullptr);
    juce::String output;
    ASSERT_TRUE (testenv::finishWorker (*worker, 20000, output)) << output;

    const auto notWritten = juce::String ((int) SettingsFileFault::notWritten);
    EXPECT_EQ (output.trim(), notWritten + " 0 " + notWritten + " 0 " + notWritten);
    EXPECT_EQ (maker.getChildFile ("Ferrowin.conf").loadFileAsString(), product);
    EXPECT_EQ (maker.getChildFile ("global.conf").loadFileAsString(), shared);

    // Nothing left behind: no partial file, no lock file.
    EXPECT_EQ (maker.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);
}
} // namespace
} // namespace settingsFileFaultsTest
