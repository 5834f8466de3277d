// Renders the button-assignment block (two indicators lit) and the connections
// overview (three links on) at 1x and 2x into one PNG for review:
// norvik-picture-shot OUTPUT.png
#include "render-shots/RenderShots.h"
#include "ui/KalvostarLookAndFeel.h"
#include "ui/KalvotsarComboBoxLookAndFeel.h"
#include "ui/tables/OptionTables.h"
#include "views/picture/ButtonAssignmentsArea.h"
#include "views/picture/ConnectionsOverviewGraph.h"

int main(int argc, char** argv)
{
    return norvik::shots::runShotTool<KalvostarLookAndFeel>(
        argc, argv, "norvik-picture-shot OUTPUT.png",
        [](const juce::File& output)
        {
            MRImagesContainer store;
            store.loadPendingImages();

            ButtonAssignmentsArea area(&store);
            KalvotsarComboBoxLookAndFeel boxLook;
            // Every assignment box gets the same look, picture, size and option list, so the boxes
            // differ only in where the area places them.
            for (auto& box : area.assignmentBoxes)
            {
                box.setLookAndFeel(&boxLook);
                const auto picture = store.getImage("menu_L_png");
                box.setSize(244, 28);
                box.setImage(picture);
                // JUCE keeps combo box id 0 for "nothing selected", so the ids start at 1. They
                // follow the table's order, and selecting id 2 below shows the second option in
                // each box.
                int id = 1;
                for (const auto& option : ButtonActionOptions)
                    box.addItem(option.label, id++);
                box.setSelectedId(2, juce::dontSendNotification);
                box.setJustificationType(juce::Justification::centred);
            }
            area.resetButton.setImage({0, 0}, store.getImage("sync_btn_png"), 2);
            area.setBounds(0, 0, 760, 520);
            area.buildContent();
            // Each row reaches showButtonPress as a pointer to its two ints. The presses come
            // after buildContent(), so they act on a block that is already built.
            const int held[][2] = {{135, 5}, {139, 5}};
            for (const auto& event : held)
                area.showButtonPress(event);

            ConnectionsOverviewGraph graph;
            graph.setBounds(0, 0, 760, 320);
            graph.buildContent(&store);
            graph.setBluetoothDataActive(true);
            graph.setWirelessAudioActive(true);
            graph.setTransmitterUsbActive(true);

            // Both views at 1x, then both at 2x, one below the other.
            const auto areas = norvik::shots::snapshots(area);
            const auto graphs = norvik::shots::snapshots(graph);
            // Index 0 is the 1x picture and index 1 the 2x one. Each inner brace holds a single
            // snapshot, which puts the four below one another.
            const auto sheet = norvik::shots::composeSheet({{areas[0]}, {graphs[0]}, {areas[1]}, {graphs[1]}}, 8);
            // A failed write becomes exit code 1, so a calling script can notice it.
            return norvik::shots::writePng(sheet, output) ? 0 : 1;
        });
}
