// The settings dialog's page "Local Data" and its check of the maker folder: the questions to the
// user and the message boxes; the file work itself is the local-data manager's.

#include "core/LocalDataManager.h"
#include "core/MakerDataFolder.h"
#include "core/MakerFolderAccess.h"
#include "core/ProductIdentity.h"
#include "platform/UserAccounts.h"
#include "ui/frame/ExternalLinks.h"
#include "ui/overlays/LocalDataDesktop.h"
#include "ui/overlays/SettingsOverlay.h"

// Import and export share this path: both are functions taking the folders and a file. The steps
// that follow the choice are packed into one callback, which goes either to the replaceable asker
// or to the system's file chooser.
void SettingsOverlay::askForPackage (bool saving, PackageOperation operation)
{
    // The file work runs even when the dialog has gone meanwhile; only its message box needs it.
    juce::Component::SafePointer<SettingsOverlay> dialog (this);
    auto chosen = [dialog, operation] (const juce::File& file)
    {
        // The folders are looked up once the file has been chosen, not when the question opens.
        const auto outcome = operation (LocalDataFolders::current(), file);

        // The operation has finished by now; with the dialog gone its outcome is simply not shown.
        if (dialog != nullptr)
            dialog->showLocalDataOutcome (outcome);
    };

    // An asker that is set takes the place of the chooser entirely. The callback is moved into it,
    // so the method has to return here: below this point chosen would be empty.
    if (LocalDataDesktop::fileAsker)
        return LocalDataDesktop::fileAsker (saving, std::move (chosen));

    // Held in a member because launchAsync returns at once: a local chooser would be destroyed at
    // the end of this method, and its question with it. Asking again replaces the previous
    // chooser.
    packageChooser = std::make_unique<juce::FileChooser> (saving ? "File to be exported" : "Select local data package to be imported",
                                                          juce::File::getSpecialLocation (juce::File::userDesktopDirectory),
                                                          "*.zip",
                                                          true);

    // Saving adds the framework's question before an existing file is replaced; opening has
    // nothing to overwrite.
    const auto flags = saving ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                    | juce::FileBrowserComponent::warnAboutOverwriting
                              : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    // The chooser belongs to this dialog: closing the dialog takes the question away with it.
    packageChooser->launchAsync (flags,
                                 [chosen = std::move (chosen)] (const juce::FileChooser& chooser)
                                 {
                                     // A cancelled chooser gives an empty File. The operation is
                                     // then not started and no message box appears.
                                     const auto file = chooser.getResult();

                                     if (file != juce::File())
                                         chosen (file);
                                 });
}

void SettingsOverlay::showLocalDataOutcome (const LocalDataOutcome& outcome)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::NoIcon, outcome.title, outcome.fullText(), "Ok", this);
}

void SettingsOverlay::importLocalDataPackage()
{
    askForPackage (false, importLocalData);
}

void SettingsOverlay::exportLocalDataPackage()
{
    // Without local data there is nothing to ask for: the export's own refusal shows at once.
    if (! hasLocalData (LocalDataFolders::current()))
        return showLocalDataOutcome (exportLocalData (LocalDataFolders::current(), {}));

    askForPackage (true, exportLocalData);
}

// Deletion needs a yes to two questions in a row. Each box returns at once, so the next step lives
// in the callback of the one before: the first yes opens the second question, the second yes
// deletes.
void SettingsOverlay::confirmLocalDataDeletion()
{
    juce::Component::SafePointer<SettingsOverlay> dialog (this);

    // Captures nothing of the dialog, so a deletion confirmed after the dialog was closed still
    // runs and still reports. That is why its box has no associated component.
    const auto deleteNow = []
    {
        const auto outcome = deleteLocalData (LocalDataFolders::current());
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::NoIcon, outcome.title, outcome.fullText(), {}, nullptr);
    };

    // The dialog may be closed while the first question is open. The safe pointer then gives null,
    // and the second question is shown without an associated component instead of with a dangling
    // one.
    const auto confirmAgain = [dialog, deleteNow]
    {
        juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                          .withIconType (juce::MessageBoxIconType::QuestionIcon)
                                          .withTitle ("Confirm deletion of local data")
                                          .withMessage ("You are absolutely sure?")
                                          .withButton ("Yes, totally!")
                                          .withButton ("Cancel")
                                          .withAssociatedComponent (dialog.getComponent()),
                                      [deleteNow] (int result)
                                      {
                                          // With two buttons the first gives 1 and the last gives
                                          // 0, so "Cancel" ends the chain here. Changing the order
                                          // of the buttons would change what 1 means.
                                          if (result == 1)
                                              deleteNow();
                                      });
    };

    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::QuestionIcon)
                                      .withTitle ("Deletion of local data")
                                      .withMessage (juce::String ("You are about to delete all settings and presets of the ")
                                                    + makerName + " plugins associated with the user \""
                                                    + userAccounts::fullName() + "\".\n\nDo you really want to proceed?")
                                      .withButton ("Yes")
                                      .withButton ("Cancel")
                                      .withAssociatedComponent (this),
                                  [confirmAgain] (int result)
                                  {
                                      if (result == 1)
                                          confirmAgain();
                                  });
}

void SettingsOverlay::viewLocalData()
{
    openFolderInFileBrowser (LocalDataFolders::current().maker);
}

// Supplies the access check with everything it needs from the user interface and the system, then
// starts it on the maker folder. None of the functions captures the dialog, so they stay valid
// when it closes before the check is through.
void SettingsOverlay::checkMakerFolderAccess()
{
    MakerFolderAccessCheck::Services services;

    // The button's number is ignored: however the box is closed, onClosed runs and the check can
    // go on.
    services.showAlert = [] (MakerFolderAccessCheck::AlertKind kind, const juce::String& text, std::function<void()> onClosed)
    {
        const auto icon = kind == MakerFolderAccessCheck::AlertKind::warning ? juce::MessageBoxIconType::WarningIcon
                                                                             : juce::MessageBoxIconType::InfoIcon;
        juce::AlertWindow::showAsync (juce::MessageBoxOptions().withIconType (icon).withTitle (productDisplayName).withMessage (text).withButton ("OK"),
                                      [onClosed = std::move (onClosed)] (int) { onClosed(); });
    };

    // Which runner is used is decided when a command is run, not when the services are put
    // together. Just one of the two receives onFinished, since it is moved.
    services.runPrivileged = [] (const juce::StringArray& arguments, std::function<void()> onFinished)
    {
        if (LocalDataDesktop::privilegedRunner)
            LocalDataDesktop::privilegedRunner (arguments, std::move (onFinished));
        else
            runPrivilegedCommand (arguments, std::move (onFinished));
    };

    services.showFolder = [] (const juce::File& folder) { openFolderInFileBrowser (folder); };
    services.ownerName = [] (const juce::File& folder) { return userAccounts::ownerLoginName (folder); };
    services.userName = [] { return userAccounts::loginName(); };

    MakerFolderAccessCheck::run (LocalDataFolders::current().maker, std::move (services));
}
