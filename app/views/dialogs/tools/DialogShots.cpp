// Renders each dialog in its steps, at 1x and 2x, one PNG per dialog, for review:
// norvik-dialog-shots OUTPUT_FOLDER
// With --window SECONDS it shows the pairing dialog and a message box over it in
// real modal windows for that long instead (window_shot.sh takes the picture).
#include "render-shots/RenderShots.h"
#include "ui/KalvostarLookAndFeel.h"
#include "views/dialogs/ConnectOverlay.h"
#include "views/dialogs/FactoryResetDlg.h"
#include "views/dialogs/ForceNewUWBLinkDlg.h"
#include "views/dialogs/ForceUpdateSplash.h"
#include "views/dialogs/NVSmallModalDialog.h"

#include <iostream>
#include <vector>

namespace
{
// Always connected, with a fixed answer and writes that succeed, so the dialogs can be drawn with
// no hardware. The 0 from factoryReset stands for success.
struct StillUnit : IDialogUnit
{
    bool isDeviceConnected() override { return true; }
    bool isDeviceConnectedViaUSB() override { return true; }
    std::string identify() override { return "[3,9,5,1,30]"; }
    void identifyOff() override {}
    bool setUwbConfig(const std::string&) override { return true; }
    int factoryReset() override { return 0; }
    void reportPowerOff() override {}
};

// One row per frame: 1x on the left, 2x on the right.
class Sheet
{
public:
    // The pictures are taken at once, so the caller may change the same component and add it again
    // as the next row.
    void add(juce::Component& c) { rows.push_back(norvik::shots::snapshots(c)); }
    bool write(const juce::File& file) const
    {
        return norvik::shots::writePng(norvik::shots::composeSheet(rows, 16), file);
    }

private:
    std::vector<std::vector<juce::Image>> rows;
};
} // namespace

// The dialog and the units live on this stack frame, so the modal states have to be ended and
// their messages handled before it returns.
int showWindows(int seconds)
{
    MRImagesContainer store;
    store.loadPendingImages();
    // Declared before the dialog, which gets their addresses, so they outlive it.
    StillUnit headphones, transmitter;
    ForceNewUWBLinkDlg dialog(store, &headphones, &transmitter);
    dialog.resetDialog();
    KVDlgBase::showModalDialog(&dialog, false);
    // Gives the dialog time to come up before the message box is put over it.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
    NVSmallModalDialog::showMessage(store, dialog.getTitle(), ForceNewUWBLinkDlg::transmitterNotOnUsbMessage,
                                    NVSmallModalDialog::closeButtonBit, {});
    juce::MessageManager::getInstance()->runDispatchLoopUntil(seconds * 1000);
    // Counts down because each exit shortens the list of active modal components; the lower
    // indexes stay valid. With two open it ends 1 and then 0.
    for (int i = juce::ModalComponentManager::getInstance()->getNumModalComponents(); --i >= 0;)
        juce::ModalComponentManager::getInstance()->getModalComponent(i)->exitModalState(0);
    // JUCE finishes a modal exit asynchronously. Without this run the dialog and the images could
    // be destroyed with that work still queued.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    return 0;
}

// The boxes are drawn directly and never shown, so their size and texts are set by hand.
Sheet messageBoxes(MRImagesContainer& store)
{
    Sheet sheet;
    NVSmallModalDialog close(store, NVSmallModalDialog::closeButtonBit);
    close.setSize(608, 230);
    close.setTitleText("Force new Velvetair link pairing");
    close.setMessageText(ForceNewUWBLinkDlg::transmitterNotOnUsbMessage);
    sheet.add(close);
    NVSmallModalDialog ok(store, NVSmallModalDialog::okButtonBit);
    ok.setSize(608, 230);
    ok.setTitleText("NORVIK HEADPHONES");
    ok.setMessageText("Error while connecting to device");
    sheet.add(ok);
    return sheet;
}

Sheet linkPairingSteps(MRImagesContainer& store, IDialogUnit& headphones, IDialogUnit& transmitter)
{
    Sheet sheet;
    ForceNewUWBLinkDlg dialog(store, &headphones, &transmitter);
    // Replaces the handler so that a problem reported while stepping opens no message box during
    // the rendering.
    dialog.reportProblem = [](const juce::String&, const juce::String&) {};
    for (int step : {0, 1, 2, 3})
    {
        // Jumps straight to the step without clicks, so the frames don't depend on timing or on an
        // exchange with a unit.
        dialog.setStep(step);
        sheet.add(dialog);
    }
    return sheet;
}

Sheet factoryResetSteps(MRImagesContainer& store, IDialogUnit& headphones, IDialogUnit& transmitter)
{
    Sheet sheet;
    FactoryResetDlg dialog(store, &headphones, &transmitter);
    for (int step : {0, 1, 2, 3, 4, 5})
    {
        // No reset runs here, so the progress and the failure text that go with steps 3 to 5 are
        // filled in below, after the step is set and before the picture is taken.
        dialog.setStep(step);
        if (step == 3)
            dialog.setProgress(0.5f);
        if (step == 4)
            dialog.setProgress(1.0f);
        if (step == 5)
            dialog.setMessageText("Factory reset failed on the transmitter.\nPlease check the connections "
                                  "and try again.");
        sheet.add(dialog);
    }
    return sheet;
}

// The splash over a view of the main view's size.
Sheet updateSplash(MRImagesContainer& store)
{
    Sheet sheet;
    juce::Component view;
    view.setSize(1096, 632);
    ForceUpdateSplash splash(store);
    // Added hidden; updateVisibility shows it because the headphones flag is set. If neither flag
    // were set, the sheet would show an empty view.
    view.addChildComponent(splash);
    splash.setBounds(view.getLocalBounds());
    splash.setTitleText("Firmware update required");
    splash.setMessageText("Your headphones need a firmware update before they can be used.");
    splash.headphonesUpdateRequired = true;
    splash.updateVisibility();
    // Takes the parent, so the splash appears as it lies over the view.
    sheet.add(view);
    return sheet;
}

Sheet connectOverlay(MRImagesContainer& store)
{
    Sheet sheet;
    ConnectOverlay overlay(store.getImage("ConnectOverlay_png"), store.getImage("xclose_svg"));
    // Drawn at the size its constructor gives it.
    sheet.add(overlay);
    return sheet;
}

int writeSheets(const juce::File& folder)
{
    folder.createDirectory();
    MRImagesContainer store;
    store.loadPendingImages();
    StillUnit headphones, transmitter;
    bool written = true;
    // The write stands left of the &&, so every sheet is tried even after one has failed. Once
    // false, written stays false, and the exit code becomes 1.
    const auto write = [&](const Sheet& sheet, const char* name)
    { written = sheet.write(folder.getChildFile(name)) && written; };
    write(messageBoxes(store), "message-box.png");
    write(linkPairingSteps(store, headphones, transmitter), "link-pairing.png");
    write(factoryResetSteps(store, headphones, transmitter), "factory-reset.png");
    write(updateSplash(store), "update-splash.png");
    write(connectOverlay(store), "connect-overlay.png");
    return written ? 0 : 1;
}

int main(int argc, char** argv)
{
    // argc counts the program name too. It is tested first, so argv[1] is read only when it
    // exists.
    const bool windowMode = argc == 3 && juce::String(argv[1]) == "--window";
    if (argc != 2 && !windowMode)
    {
        std::cerr << "usage: norvik-dialog-shots OUTPUT_FOLDER | --window SECONDS\n";
        return 2;
    }
    // Made after the arguments are checked, so a wrong call ends with code 2 before it starts. It
    // lasts until main returns and so covers both modes.
    const norvik::shots::ShotSession<KalvostarLookAndFeel> session;
    // Text that is no number gives 0 and is raised to 1; 90 is cut to 60.
    if (windowMode)
        return showWindows(juce::jlimit(1, 60, juce::String(argv[2]).getIntValue()));
    return writeSheets(norvik::shots::outputFile(argv[1]));
}
