// Renders the service panel on its background, with a read, a failed write and
// the GAP log switched on, at 1x and 2x, into one PNG for review:
// norvik-service-panel-shot OUTPUT.png
#include "fake-device/FakeKalvostarDevice.h"
#include "render-shots/RenderShots.h"
#include "views/service/DebugComponent.h"

#include <cstdlib>

namespace
{
struct ShotHost : IServicePanelHost
{
    std::shared_ptr<norvik::kalvostar::IKalvostarDevice> getHeadphonesInUse() override { return headphones; }
    std::shared_ptr<norvik::kalvostar::IKalvostarDevice> getTransmitterInUse() override { return transmitter; }
    void setHeadphonesMeters(bool) override {}
    void forgetDevices(bool) override {}
    void setFwUpdateCheckEnabled(bool) override {}

    std::shared_ptr<norvik::testing::FakeKalvostarDevice> headphones =
        std::make_shared<norvik::testing::FakeKalvostarDevice>(0);
    std::shared_ptr<norvik::testing::FakeKalvostarDevice> transmitter =
        std::make_shared<norvik::testing::FakeKalvostarDevice>(2);
};
} // namespace

int main(int argc, char** argv)
{
    // The panel's GAP log goes to a folder of this run, not the user's.
    const auto home = juce::File::createTempFile("service-panel-shot");
    home.createDirectory();
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv("XDG_CONFIG_HOME", home.getChildFile(".config").getFullPathName().toRawUTF8(), 1);
    setenv("XDG_DATA_HOME", home.getChildFile(".local/share").getFullPathName().toRawUTF8(), 1);

    const int exitCode = norvik::shots::runShotTool<KalvostarLookAndFeel>(
        argc, argv, "norvik-service-panel-shot OUTPUT.png",
        [](const juce::File& output)
        {
            MRImagesContainer store;
            store.loadPendingImages();
            ShotHost host;
            host.headphones->store("version", "[\"NVH\",1,4,2,\"v1.8-rc\"]");
            host.transmitter->failNext(norvik::testing::FakeKalvostarDevice::Op::Set, "uwb_config",
                                       norvik::kalvostar::ReturnValue::DeviceMutexLocked);

            DebugComponent panel(store, &host);
            panel.setBackgroundImage(store.getImage("Rectangle_1466_png"));
            panel.initContent();
            auto& hp = panel.headphonesControls();
            hp.keyEditor.setText("version");
            hp.getButton.triggerClick();
            auto& tx = panel.transmitterControls();
            tx.keyEditor.setText("uwb_config");
            tx.valueEditor.setText("[3,9,7,8,30]");
            tx.setButton.triggerClick();
            panel.getGapLogSwitch().triggerClick();
            // A clicked button shows its pressed look until it has been painted once and its timer ran.
            juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
            panel.createComponentSnapshot(panel.getLocalBounds(), true, 1.0f);
            juce::MessageManager::getInstance()->runDispatchLoopUntil(300);

            const auto shots = norvik::shots::snapshots(panel);
            return norvik::shots::writePng(norvik::shots::composeSheet({{shots[0]}, {shots[1]}}, 16), output) ? 0 : 1;
        });
    home.deleteRecursively();
    return exitCode;
}
