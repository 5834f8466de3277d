// Renders the sound-profile dialog at the main view's size with a shaped profile and
// one value tip open, at 1x and 2x, into one PNG for review:
// norvik-eq-dialog-shot OUTPUT.png
#include "ui/KalvostarLookAndFeel.h"
#include "views/eq/SoundProfileEditDialog.h"

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: norvik-eq-dialog-shot OUTPUT.png\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    KalvostarLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);

    int exitCode = 0;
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

        const auto one = dialog.createComponentSnapshot(dialog.getLocalBounds(), true, 1.0f);
        const auto two = dialog.createComponentSnapshot(dialog.getLocalBounds(), true, 2.0f);
        juce::Image sheet(juce::Image::ARGB, two.getWidth(), one.getHeight() + 16 + two.getHeight(), true);
        {
            juce::Graphics g(sheet);
            g.fillAll(juce::Colour(0xFF3A3A3A));
            g.drawImageAt(one, 0, 0);
            g.drawImageAt(two, 0, one.getHeight() + 16);
        }

        juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
        file.deleteFile();
        juce::FileOutputStream out(file);
        if (!out.openedOk() || !juce::PNGImageFormat().writeImageToStream(sheet, out))
        {
            std::cerr << "cannot write " << argv[1] << "\n";
            exitCode = 1;
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    return exitCode;
}
