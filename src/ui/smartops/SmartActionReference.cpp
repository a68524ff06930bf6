// The panel's reference: its menus, reference files and audio files with their analysis cache,
// the reference's name and the history of reference files that every instance shares.

#include "ui/smartops/SmartActionComponent.h"

#include "analysis/LearnController.h"
#include "analysis/ReferenceFile.h"
#include "core/GlobalParamList.h"
#include "core/ParamController.h"
#include "core/SarnivoAudioProcessor.h"
#include "platform/FileSystemType.h"
#include "platform/FileTime.h"

namespace
{
const juce::String historySection ("reference_history");
const juce::String historyKey ("files");
constexpr int maxHistoryEntries = 16;
} // namespace

juce::String SmartActionComponent::getReferenceFileExtension()
{
    return learnController->getReferenceFileWildcard().removeCharacters ("*");
}

juce::File SmartActionComponent::getCacheFileFor (const juce::File& audioFile)
{
    return audioFile.getParentDirectory().getChildFile (audioFile.getFileNameWithoutExtension()
                                                        + getReferenceFileExtension());
}

juce::String SmartActionComponent::makeSuggestedFileName (const juce::String& text)
{
    return text.removeCharacters ("/\\?%*:|\"<>.");
}

//==============================================================================
juce::PopupMenu SmartActionComponent::buildReferenceMenu()
{
    juce::PopupMenu menu;
    menu.addItem (2, "From File...", true, false);

    otherInstanceNames = learnController->getOtherInstanceNames();
    juce::PopupMenu instances;
    for (int k = 0; k < otherInstanceNames.size(); ++k)
        instances.addItem (1000 + k, otherInstanceNames[k], learnController->hasPluginInstanceLearnData (otherInstanceNames[k]),
                           false);
    menu.addSubMenu ("From Plugin Instance", instances, instances.getNumItems() > 0);

    menu.addItem (4, "Pink Noise", true, false);
    menu.addSeparator();

    const bool learnedUsable = learnController->hasLearnedInput() && ! learnController->isLearnedInputTooLow();
    menu.addItem (3, "Use Learned Input As Reference", learnedUsable, false);
    menu.addItem (5, "Set Reference As Learned Input", learnController->hasReference(), false);

    if (learnController->canShowReferenceOnMainDisplay())
    {
        menu.addSeparator();
        menu.addItem (7, "Show Reference On The Main Display", true, showReferenceOnMainDisplay);
    }

    menu.addSeparator();
    menu.addSectionHeader ("Last References");

    // The settings file is shared and may have been edited by hand: the menu never lists more
    // than a written history can hold.
    referenceHistory = readReferenceHistory();
    for (int k = 0; k < referenceHistory.size(); ++k)
        menu.addItem (2000 + k, juce::File::isAbsolutePath (referenceHistory[k])
                                    ? juce::File (referenceHistory[k]).getFileNameWithoutExtension()
                                    : referenceHistory[k],
                      true, false);
    return menu;
}

juce::PopupMenu SmartActionComponent::buildReferenceFileMenu()
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Create reference file from:");
    menu.addItem (7001, "Learned Curve", learnController->hasLearnedInput() && ! learnController->isLearnedInputTooLow(),
                  false);
    menu.addItem (7002, "Active Reference", learnController->hasReference(), false);
    menu.addSeparator();
    menu.addSectionHeader ("Preferences");
    menu.addItem (7003, "Automatically cache analyzed audio files", true, readCachePreference());
    return menu;
}

void SmartActionComponent::onReferenceMenuResult (int result, juce::Component* component)
{
    auto* panel = dynamic_cast<SmartActionComponent*> (component);
    if (panel == nullptr)
        return;

    juce::Component::SafePointer<SmartActionComponent> alive (panel);
    panel->handleMenuResult (result);
    if (alive != nullptr)
        alive->resized();
}

void SmartActionComponent::handleMenuResult (int result)
{
    if (result >= 5000 && result <= 6000)
    {
        handleOperationResult (result);
        return;
    }
    if (result >= 8000 && result <= 8999)
    {
        handleLearnInstancesResult (result);
        return;
    }

    switch (result)
    {
        case 2:
            showLoadDialog();
            break;
        case 3:
            dropFileAnalysis();
            learnController->useLearnedInputAsReference();
            if (learnController->hasReference())
                setReferenceName ("Learned Input");
            break;
        case 4:
            dropFileAnalysis();
            learnController->resetReference();
            if (learnController->hasReference())
                setReferenceName ("Pink Noise");
            break;
        case 5:
            dropFileAnalysis();
            if (learnController->setReferenceAsLearnedInput())
            {
                refreshFromController();
                learnController->clearReference();
                referenceLayer.setVisible (false);
                if (referenceButton.getButtonText() != "None")
                    referenceButton.setButtonText ("None");
                storeSettings();
            }
            break;
        case 7:
            showReferenceOnMainDisplay = ! showReferenceOnMainDisplay;
            if (showReferenceOnMainDisplay)
                referenceCurveChanged = true;
            break;
        case 7001:
        case 7002:
            showSaveDialog (result == 7001);
            break;
        case 7003:
            toggleCachePreference();
            break;
        default:
            if (result >= 1000 && result < 2000)
            {
                // The names the menu showed: an instance gone since then is no longer found.
                const auto name = otherInstanceNames[result - 1000];
                if (name.isNotEmpty() && learnController->hasPluginInstanceLearnData (name))
                    dropFileAnalysis();
                if (name.isNotEmpty() && learnController->setReferenceFromPluginInstance (name)
                    && learnController->hasReference())
                    setReferenceName (name);
            }
            else if (result >= 2000 && result < 3000)
            {
                openHistoryEntry (result - 2000);
            }
            break;
    }
}

void SmartActionComponent::openHistoryEntry (int k)
{
    // The entry the menu showed, not the k-th of a history another instance may have changed
    // since.
    const auto path = referenceHistory[k];
    const bool opened = juce::File::isAbsolutePath (path) && openReferenceFile (juce::File (path));
    if (! opened)
    {
        if (! juce::File::isAbsolutePath (path))
            alert ("File doesn't exist\n" + path);
        addToReferenceHistory ({});
        storeSettings();
    }
}

//==============================================================================
void SmartActionComponent::showLoadDialog()
{
    const auto patterns = learnController->getReferenceFileWildcard() + ";" + formatManager.getWildcardForAllFormats();
    juce::Component::SafePointer<SmartActionComponent> alive (this);
    chooseFile ({ "Load Reference from File", juce::File (lastChooserFolder), patterns, false },
                [alive] (const juce::File& file)
                {
                    if (file == juce::File())
                        return;
                    lastChooserFolder = file.getParentDirectory().getFullPathName();
                    if (alive != nullptr)
                    {
                        alive->openReferenceFile (file);
                        if (alive != nullptr)
                            alive->resized();
                    }
                });
}

void SmartActionComponent::showSaveDialog (bool learnedCurve)
{
    // A name with a slash would put the suggestion into another folder, or out of this one.
    const auto name = makeSuggestedFileName (learnedCurve ? learnController->getInstanceName()
                                                          : referenceButton.getButtonText());
    const auto initial = juce::File (lastChooserFolder).getChildFile (name.isEmpty() ? juce::String ("Reference") : name);

    juce::Component::SafePointer<SmartActionComponent> alive (this);
    chooseFile ({ learnedCurve ? "Save Learned Curve" : "Save Reference File", initial,
                  learnController->getReferenceFileWildcard(), true },
                [alive, learnedCurve] (const juce::File& chosen)
                {
                    if (chosen == juce::File())
                        return;
                    lastChooserFolder = chosen.getParentDirectory().getFullPathName();
                    if (alive == nullptr)
                        return;

                    const auto extension = alive->getReferenceFileExtension();
                    if (chosen.getFileExtension() == extension)
                    {
                        alive->writeReferenceFile (learnedCurve, chosen);
                        return;
                    }

                    // Any other name ("Mix v1.2") would be opened as an audio file later, so it
                    // gets the extension. The dialog asked about the name as typed, not about the
                    // one with the extension: a file already there is replaced only when the user
                    // says so.
                    const juce::File file (chosen.getFullPathName() + extension);
                    if (! file.exists())
                    {
                        alive->writeReferenceFile (learnedCurve, file);
                        return;
                    }

                    alive->askToReplace (file.getFileName() + " already exists.\nDo you want to replace it?",
                                         [alive, learnedCurve, file] (bool replace)
                                         {
                                             if (replace && alive != nullptr)
                                                 alive->writeReferenceFile (learnedCurve, file);
                                         });
                });
}

void SmartActionComponent::writeReferenceFile (bool learnedCurve, const juce::File& file)
{
    const bool written = learnedCurve ? learnController->saveLearnedInputToFile (file)
                                      : learnController->saveReferenceToFile (file);
    if (! written)
    {
        alert ("Can't create file.\n" + file.getFileName());
        return;
    }

    if (! learnedCurve && referenceButton.getButtonText() != file.getFileNameWithoutExtension())
        referenceButton.setButtonText (file.getFileNameWithoutExtension());
    addToReferenceHistory (file);
}

bool SmartActionComponent::readCachePreference()
{
    auto& globals = learnController->getProcessor().globalParamList;
    return globals.getParameter (GlobalParamList::cacheAnalyzedAudioFilesIndex).getIntValue() == 1;
}

void SmartActionComponent::toggleCachePreference()
{
    auto& globals = learnController->getProcessor().globalParamList;
    auto& setting = globals.getParameter (GlobalParamList::cacheAnalyzedAudioFilesIndex);
    const double next = setting.getIntValue() == 1 ? 0.0 : 1.0;
    setting.setNormalisedValue (true, 0xffff, setting.convertToNormalised (next));

    // This panel tells of a write that failed itself; the editor is not to tell it again.
    if (! globals.writeSettings ({ GlobalParamList::cacheAnalyzedAudioFilesIndex }))
    {
        globals.takeWriteFault();
        alert ("Can't create file.\n" + globals.fileName);
    }
}

//==============================================================================
bool SmartActionComponent::openReferenceFile (const juce::File& file)
{
    juce::String error;
    const auto fileName = file.getFileName();

    if ("*" + file.getFileExtension() == learnController->getReferenceFileWildcard())
    {
        if (learnController->getAnalysisProgress() != -1 && ReferenceFile::load (file).ok)
            dropFileAnalysis();
        if (! learnController->loadReferenceFile (file, error))
        {
            alert (error + "\n" + fileName);
            return false;
        }
        setReferenceName (file.getFileNameWithoutExtension());
        addToReferenceHistory (file);
        return true;
    }

    const auto cacheFile = getCacheFileFor (file);
    // An out-of-date cache is not read at all: the reference keeps its curve and name unless
    // the new analysis starts.
    if (ReferenceFile::isRegularFile (cacheFile)
        && FileTime::modificationMs (cacheFile.getFullPathName()) > FileTime::modificationMs (file.getFullPathName()))
    {
        if (learnController->getAnalysisProgress() != -1 && ReferenceFile::load (cacheFile).ok)
            dropFileAnalysis();
        if (learnController->loadReferenceFile (cacheFile, error))
        {
            setReferenceName (file.getFileNameWithoutExtension());
            addToReferenceHistory (file);
            return true;
        }
    }

    // A pipe or device would block the reader; a missing file says so rather than nothing.
    if (! ReferenceFile::isRegularFile (file))
    {
        alert ((error.isNotEmpty() ? error : juce::String ("File doesn't exist")) + "\n" + fileName);
        return false;
    }

    if (! learnController->analyseAudioFile (file))
    {
        // The analysis that may still run keeps its own name and cache path.
        const auto refusal = learnController->getAnalysisRefusal();
        alert ((error.isNotEmpty() ? error : refusal.isNotEmpty() ? refusal : juce::String ("Invalid file format")) + "\n" + fileName);
        return false;
    }

    // Kept by the controller, so the panel of a reopened editor still names and caches it.
    learnController->analysedAudioFile = { file.getFileNameWithoutExtension(), file.getFullPathName(), false };
    return true;
}

void SmartActionComponent::dropFileAnalysis()
{
    // The user's new reference stands: the analysis would write over it and, at its end, name
    // it after its file. A file that does not load leaves the analysis running.
    if (learnController->getAnalysisProgress() == -1)
        return;
    learnController->discardAudioFileAnalysis();
    learnController->analysedAudioFile = {};
}

void SmartActionComponent::showReferenceCurve()
{
    learnController->getReference (referenceCurve.data());
    if (hasLearnGrid())
    {
        showLearnCurve (referenceLayer, referenceCurve);
    }
    referenceCurveChanged = true;
}

void SmartActionComponent::setReferenceName (const juce::String& name)
{
    showReferenceCurve();
    if (referenceButton.getButtonText() != name)
        referenceButton.setButtonText (name);
    learnController->panelState.set ("reference_name", name);
    storeSettings();
}

juce::StringArray SmartActionComponent::readReferenceHistory (const juce::String& newest)
{
    // The file is shared with instances in other processes: what they added since this one last
    // read it is kept, not written over with an older list.
    paramController->reloadSettingsDocument();
    juce::String text;
    paramController->getSetting (historySection, historyKey, {}, text);

    juce::StringArray kept;
    if (newest.isNotEmpty())
        kept.add (newest);

    // One pass that stops at the last entry a history can hold: a hand-edited history of many
    // thousands of entries would otherwise keep the message thread in a quadratic search for
    // duplicates for half a minute. A blank entry ("||") names no file.
    historyEntriesRead = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty() && kept.size() < maxHistoryEntries;)
    {
        auto end = p;
        while (! end.isEmpty() && *end != '|')
            ++end;

        const juce::String entry (p, end);
        ++historyEntriesRead;
        if (entry.trim().isNotEmpty() && ! kept.contains (entry))
            kept.add (entry);

        p = end.isEmpty() ? end : end + 1;
    }
    return kept;
}

void SmartActionComponent::addToReferenceHistory (const juce::File& file)
{
    auto entries = readReferenceHistory (file.getFullPathName());
    for (int i = entries.size(); --i >= 0;)
        if (! juce::File::isAbsolutePath (entries[i]) || ! ReferenceFile::isRegularFile (juce::File (entries[i])))
            entries.remove (i);

    paramController->setSetting (historySection, historyKey, entries.joinIntoString ("|"));
}

//==============================================================================
bool SmartActionComponent::mayWriteCacheFor (const juce::File& audioFile, const juce::File& cacheFile)
{
    const bool writable = cacheFile.exists() ? cacheFile.hasWriteAccess()
                                             : cacheFile.getParentDirectory().hasWriteAccess();
    // The cache goes beside the name the user chose, which may be a link from a share to a
    // file on a local disk: the folder it is written into counts too.
    return writable && FileSystemType::isLocalDisk (fileSystemTypeOf (audioFile.getFullPathName()))
           && FileSystemType::isLocalDisk (fileSystemTypeOf (cacheFile.getParentDirectory().getFullPathName()));
}

void SmartActionComponent::takeFinishedAnalysis()
{
    // The controller keeps what was analysed: a panel built while the analysis ran knows it too.
    const auto analysed = learnController->analysedAudioFile;
    learnController->analysedAudioFile = {};

    if (analysed.path.isEmpty() || ! juce::File::isAbsolutePath (analysed.path))
        return;

    // Nothing was read (an empty or unreadable file): the reference still holds the previous
    // curve, which is neither this file's to name nor its analysis to cache.
    if (! learnController->releasedAnalysisHadData())
    {
        const auto refusal = learnController->getAnalysisRefusal();

        if (! analysed.stoppedByUser)
            alert ((refusal.isNotEmpty() ? refusal : juce::String ("Invalid file format")) + "\n" + juce::File (analysed.path).getFileName());
        return;
    }

    setReferenceName (analysed.name);

    // A stopped analysis holds only part of the file: not worth keeping as its analysis.
    if (analysed.stoppedByUser || ! readCachePreference())
        return;

    const juce::File audioFile (analysed.path);
    const auto cacheFile = getCacheFileFor (audioFile);
    if (mayWriteCacheFor (audioFile, cacheFile) && learnController->saveAnalysisCache (cacheFile))
        addToReferenceHistory (cacheFile);
}
