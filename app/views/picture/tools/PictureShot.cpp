// Renders the button-assignment block (two indicators lit) and the connections
// overview (three links on) at 1x and 2x into one PNG for review:
// norvik-picture-shot OUTPUT.png
#include "ui/KalvostarLookAndFeel.h"
#include "ui/KalvotsarComboBoxLookAndFeel.h"
#include "ui/tables/OptionTables.h"
#include "views/picture/ButtonAssignmentsArea.h"
#include "views/picture/ConnectionsOverviewGraph.h"

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: norvik-picture-shot OUTPUT.png\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    KalvostarLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);

    int exitCode = 0;
    {
        MRImagesContainer store;
        store.loadPendingImages();

        ButtonAssignmentsArea area(&store);
        KalvotsarComboBoxLookAndFeel boxLook;
        for (auto& box : area.assignmentBoxes)
        {
            box.setLookAndFeel(&boxLook);
            const auto picture = store.getImage("menu_L_png");
            box.setSize(244, 28);
            box.setImage(picture);
            int id = 1;
            for (const auto& option : ButtonActionOptions)
                box.addItem(option.label, id++);
            box.setSelectedId(2, juce::dontSendNotification);
            box.setJustificationType(juce::Justification::centred);
        }
        area.resetButton.setImage({0, 0}, store.getImage("sync_btn_png"), 2);
        area.setBounds(0, 0, 760, 520);
        area.buildContent();
        const int held[][2] = {{135, 5}, {139, 5}};
        for (const auto& event : held)
            area.showButtonPress(event);

        ConnectionsOverviewGraph graph;
        graph.setBounds(0, 0, 760, 320);
        graph.buildContent(&store);
        graph.setBluetoothDataActive(true);
        graph.setWirelessAudioActive(true);
        graph.setTransmitterUsbActive(true);

        juce::Image sheet(juce::Image::ARGB, 2 * 760, 3 * (520 + 320) + 32, true);
        {
            juce::Graphics g(sheet);
            g.fillAll(juce::Colour(0xFF3A3A3A));
            int y = 0;
            for (float scale : {1.0f, 2.0f})
            {
                const auto a = area.createComponentSnapshot(area.getLocalBounds(), true, scale);
                g.drawImageAt(a, 0, y);
                y += a.getHeight() + 8;
                const auto b = graph.createComponentSnapshot(graph.getLocalBounds(), true, scale);
                g.drawImageAt(b, 0, y);
                y += b.getHeight() + 8;
            }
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
