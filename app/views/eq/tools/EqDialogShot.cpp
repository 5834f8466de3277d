// Renders the sound-profile dialog at the main view's size with a shaped profile and
// one value tip open, at 1x and 2x, into one PNG for review:
// norvik-eq-dialog-shot OUTPUT.png
#include "render-shots/RenderShots.h"
#include "ui/KalvostarLookAndFeel.h"
#include "views/eq/SoundProfileEditDialog.h"

int main(int argc, char** argv)
{
    return norvik::shots::runShotTool<KalvostarLookAndFeel>(
        argc, argv, "norvik-eq-dialog-shot OUTPUT.png",
        [](const juce::File& output)
        {
            MRImagesContainer store;
            store.loadPendingImages();

            SoundProfileEditDialog dialog;
            dialog.setBounds(0, 0, 808, 448);
            dialog.initContent(nullptr, store);
            dialog.setProfile(norvik::kalvostar::IIRComputations::parseBandList(
                                  "[[80.00,5.00,0.80,8,1],[250.00,-4.00,2.00,5,1],[1200.00,3.00,1.50,5,0],"
                                  "[4000.00,6.00,3.00,5,1],[12000.00,-6.00,0.70,9,1]]"),
                              4);
            dialog.curve->getInfoTip(3).show(false);

            const auto shots = norvik::shots::snapshots(dialog);
            return norvik::shots::writePng(norvik::shots::composeSheet({{shots[0]}, {shots[1]}}, 16), output) ? 0 : 1;
        });
}
