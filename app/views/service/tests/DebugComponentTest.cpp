/*
 * Runs a real DebugComponent against two fake units and a host that records what it is asked to
 * do. Clicks and key presses go through the panel's listeners and the JUCE message loop, so the
 * path from control to unit is covered. Tests prepare the fakes first, then operate the controls,
 * and finally compare the displays, the fakes' stored values and call lists, or the host's
 * actions. Each test has its own panel, host and home folder, while the images are shared.
 */
#include "views/service/DebugComponent.h"

#include "fake-device/FakeKalvostarDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>

using norvik::kalvostar::ReturnValue;
using norvik::testing::FakeKalvostarDevice;
using Op = FakeKalvostarDevice::Op;

namespace
{
MRImagesContainer& images()
{
    static MRImagesContainer store;
    // The static initialiser runs the loading once, at the first call, however many tests ask for
    // the store. The store outlives each panel that refers to it.
    static const int loaded = store.loadPendingImages();
    (void)loaded;
    return store;
}

// Actions are kept as text in call order, so one comparison checks which calls came, with which
// argument and in what sequence. Resetting a unit pointer makes the host report that no such unit
// is in use.
struct FakeHost : IServicePanelHost
{
    std::shared_ptr<norvik::kalvostar::IKalvostarDevice> getHeadphonesInUse() override { return headphones; }
    std::shared_ptr<norvik::kalvostar::IKalvostarDevice> getTransmitterInUse() override { return transmitter; }
    void setHeadphonesMeters(bool on) override { actions.push_back(on ? "meters on" : "meters off"); }
    void forgetDevices(bool all) override { actions.push_back(all ? "forget all" : "forget connected"); }
    void setFwUpdateCheckEnabled(bool enabled) override { actions.push_back(enabled ? "fw check on" : "fw check off"); }

    std::shared_ptr<FakeKalvostarDevice> headphones = std::make_shared<FakeKalvostarDevice>(0);
    std::shared_ptr<FakeKalvostarDevice> transmitter = std::make_shared<FakeKalvostarDevice>(2);
    std::vector<std::string> actions;
};

// The settings folder and its "Logs" sibling in a folder of the test's own.
class ServicePanel : public testing::Test
{
protected:
    ServicePanel()
    {
        // createTempFile only picks an unused name, so the directory has to be created separately.
        home = juce::File::createTempFile("service-panel");
        home.createDirectory();
        // Building a std::string from a null pointer is undefined, hence the check. The text is
        // copied because the setenv call below may invalidate what getenv returned.
        oldHome = getenv("HOME") != nullptr ? getenv("HOME") : "";
        // The variables must be set before the panel is built, since its constructor derives the
        // log folder from the settings path.
        setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv("XDG_CONFIG_HOME", home.getChildFile(".config").getFullPathName().toRawUTF8(), 1);
        setenv("XDG_DATA_HOME", home.getChildFile(".local/share").getFullPathName().toRawUTF8(), 1);
        panel = std::make_unique<DebugComponent>(images(), &host);
        // The width just holds the rightmost controls: the set buttons start at 743 and are 100
        // wide, ending at 843.
        panel->setBounds(0, 0, 844, 608);
        panel->initContent();
    }
    ~ServicePanel() override
    {
        // The panel goes first because its logger still writes a closing line into the folder that
        // is deleted at the end.
        panel.reset();
        setenv("HOME", oldHome.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
        home.deleteRecursively();
    }

    static void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil(10); }
    // triggerClick only posts a message and returns. Without the pump, the expectations would run
    // before the panel had seen the click.
    void click(juce::Button& button)
    {
        button.triggerClick();
        pump();
    }
    // The key goes straight to the editor, so the test needs neither a window nor keyboard focus.
    void pressReturn(juce::TextEditor& editor)
    {
        editor.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        pump();
    }

    juce::File home;
    std::string oldHome;
    FakeHost host;
    std::unique_ptr<DebugComponent> panel;
};
} // namespace

TEST_F(ServicePanel, ReadsAndWritesAMessageByNameOnEachUnit)
{
    host.headphones->store("gain", "-12");
    host.transmitter->store("uwb_config", "[3,9,5,1,30]");

    auto& hp = panel->headphonesControls();
    hp.keyEditor.setText("gain");
    click(hp.getButton);
    EXPECT_EQ(hp.resultDisplay.getText(), "-12");
    EXPECT_EQ(hp.errorDisplay.getText(), "");

    // The key editor still holds "gain" from the read, so the write goes to the same name.
    hp.valueEditor.setText("-20");
    click(hp.setButton);
    EXPECT_EQ(norvik::testing::toText(host.headphones->stored("gain")), "-20");

    auto& tx = panel->transmitterControls();
    tx.keyEditor.setText("uwb_config");
    pressReturn(tx.keyEditor); // Return in the key editor reads
    EXPECT_EQ(tx.resultDisplay.getText(), "[3,9,5,1,30]");

    tx.valueEditor.setText("[3,9,7,8,30]");
    pressReturn(tx.valueEditor); // Return in the value editor writes
    EXPECT_EQ(norvik::testing::toText(host.transmitter->stored("uwb_config")), "[3,9,7,8,30]");
    // Only the headphones' own write is listed, which shows that the transmitter's write did not
    // reach the wrong unit.
    EXPECT_EQ(host.headphones->namesOf(Op::Set), (std::vector<std::string>{"gain"}));

    // An empty key is sent as it is.
    tx.keyEditor.setText("");
    click(tx.getButton);
    EXPECT_EQ(host.transmitter->namesOf(Op::Get), (std::vector<std::string>{"uwb_config", ""}));
}

TEST_F(ServicePanel, ShowsTheResultTextOfAFailedCall)
{
    auto& hp = panel->headphonesControls();
    host.headphones->failNext(Op::Get, "gain", ReturnValue::BleNotConnected);
    hp.keyEditor.setText("gain");
    click(hp.getButton);
    EXPECT_EQ(hp.errorDisplay.getText(), "Bluetooth device is not connected");

    // The failed write must replace the error text left by the failed read above.
    host.headphones->failNext(Op::Set, "gain", ReturnValue::DeviceMutexLocked);
    hp.valueEditor.setText("1");
    click(hp.setButton);
    EXPECT_EQ(hp.errorDisplay.getText(), "dev mtx locked");

    // A read that works clears the error again; text after a zero byte is not shown.
    host.headphones->store("name", norvik::testing::Bytes{'a', 'b', 0, 'c'});
    hp.keyEditor.setText("name");
    click(hp.getButton);
    EXPECT_EQ(hp.resultDisplay.getText(), "ab");
    EXPECT_EQ(hp.errorDisplay.getText(), "");
}

TEST_F(ServicePanel, WithoutAUnitReadDoesNothingAndWriteClearsTheError)
{
    auto& hp = panel->headphonesControls();
    // The displays are filled beforehand so that "left alone" and "cleared" can be told apart.
    hp.resultDisplay.setText("old value");
    hp.errorDisplay.setText("old error");
    // The panel already exists at this point; it notices the missing unit because it asks the host
    // at each request.
    host.headphones.reset();
    hp.keyEditor.setText("gain");
    click(hp.getButton);
    EXPECT_EQ(hp.resultDisplay.getText(), "old value");
    EXPECT_EQ(hp.errorDisplay.getText(), "old error");
    click(hp.setButton);
    EXPECT_EQ(hp.errorDisplay.getText(), "");
}

TEST_F(ServicePanel, ModeButtonsSetTheAudioMode)
{
    for (int i = 0; i < 4; ++i)
        click(panel->getModeButton(i));
    std::vector<std::string> modes;
    // The transcript can hold other calls as well, so only writes to "mode" are collected.
    for (const auto& call : host.headphones->transcript())
        if (call.op == Op::Set && call.name == "mode")
            modes.push_back(norvik::testing::toText(call.bytes));
    EXPECT_EQ(modes, (std::vector<std::string>{"0", "4", "2", "1"}));
    EXPECT_TRUE(host.transmitter->transcript().empty());
}

TEST_F(ServicePanel, SwitchesAndActionsReachTheHost)
{
    EXPECT_TRUE(panel->getMetersSwitch().getToggleState());
    EXPECT_TRUE(panel->getFwUpdateCheckSwitch().getToggleState());
    EXPECT_FALSE(panel->getGapLogSwitch().getToggleState());

    click(panel->getMetersSwitch());
    click(panel->getFwUpdateCheckSwitch());
    click(panel->getForgetConnectedButton());
    click(panel->getForgetAllButton());
    // A second click on the same switch turns it on again, which gives the last entry, "fw check
    // on".
    click(panel->getFwUpdateCheckSwitch());
    EXPECT_EQ(host.actions, (std::vector<std::string>{"meters off", "fw check off", "forget connected", "forget all",
                                                      "fw check on"}));

    juce::File revealed;
    // Replaces the default action, so no file manager opens during the test.
    panel->revealFile = [&](const juce::File& f) { revealed = f; };
    click(panel->getOpenFolderButton());
    EXPECT_EQ(revealed, panel->getGapLogger().getCurrentFile());
}

TEST_F(ServicePanel, GapLogRecordsOnlyWhileItsSwitchIsOn)
{
    // The path starts at the XDG_CONFIG_HOME value which the fixture set.
    const auto logs = home.getChildFile(".config/NORVIK/HEADPHONES/Logs");
    EXPECT_EQ(panel->getGapLogger().getDirectory(), logs);
    const auto file = panel->getGapLogger().getCurrentFile();
    EXPECT_EQ(file.getParentDirectory(), logs);
    EXPECT_TRUE(file.getFileName().startsWith("gap-log-"));

    panel->writeGapLog("before the switch");
    click(panel->getGapLogSwitch());
    EXPECT_TRUE(panel->isGapLogOn());
    panel->writeGapLog("while on");
    click(panel->getGapLogSwitch());
    panel->writeGapLog("after the switch");

    std::vector<std::string> debug;
    for (const auto& call : host.headphones->transcript())
        if (call.op == Op::Set && call.name == "/gap/debug")
            debug.push_back(norvik::testing::toText(call.bytes));
    EXPECT_EQ(debug, (std::vector<std::string>{"2", "0"}));

    juce::StringArray lines;
    lines.addLines(file.loadFileAsString());
    lines.removeEmptyStrings();
    // Two lines are expected: the logger's opening line and "while on", as the other two texts
    // came while the switch was off. ASSERT ends the test on a wrong count, since the next checks
    // look at both lines.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith("] ======= GAP LOGGER INITIALIZED ======")) << lines[0];
    EXPECT_TRUE(lines[1].endsWith("] while on")) << lines[1];

    // Destroying the panel destroys its logger, which adds the closing line. The file object was
    // copied earlier and remains usable.
    panel.reset();
    EXPECT_TRUE(file.loadFileAsString().trimEnd().endsWith("========= GAP LOGGER DELETED ========"));
}

TEST_F(ServicePanel, ControlsSitWhereTheLayoutSays)
{
    auto& hp = panel->headphonesControls();
    auto& tx = panel->transmitterControls();
    using R = juce::Rectangle<int>;
    EXPECT_EQ(hp.title.getBounds(), R(226, 36, 120, 20));
    EXPECT_EQ(hp.getButton.getBounds(), R(290, 90, 100, 28));
    EXPECT_EQ(hp.setButton.getBounds(), R(743, 90, 100, 28));
    EXPECT_EQ(hp.keyEditor.getBounds(), R(398, 92, 135, 24));
    EXPECT_EQ(hp.valueEditor.getBounds(), R(543, 92, 193, 24));
    EXPECT_EQ(hp.resultDisplay.getBounds(), R(290, 122, 550, 24));
    EXPECT_EQ(hp.errorDisplay.getBounds(), R(290, 150, 400, 24));
    EXPECT_EQ(tx.title.getBounds(), R(226, 196, 120, 20));
    // The same offsets apply to both blocks: the get button lies at 36 + 54 = 90 for the
    // headphones and at 196 + 54 = 250 here.
    EXPECT_EQ(tx.getButton.getBounds(), R(290, 250, 100, 28));
    EXPECT_EQ(tx.errorDisplay.getBounds(), R(290, 310, 400, 24));
    EXPECT_EQ(panel->getMetersSwitch().getBounds(), R(90, 62, 34, 18));
    EXPECT_EQ(panel->getOpenFolderButton().getBounds(), R(130, 156, 28, 28));
    EXPECT_EQ(panel->getForgetConnectedButton().getBounds(), R(30, 222, 124, 28));
    // The last mode button lies at 450 + 3 * 70 = 660.
    EXPECT_EQ(panel->getModeButton(3).getBounds(), R(660, 36, 64, 28));
    // The key editor is two after its block's first tag, 0 + 2, and the value editor three after,
    // 4 + 3 = 7.
    EXPECT_EQ(hp.keyEditor.tag, 2);
    EXPECT_EQ(tx.valueEditor.tag, 7);
}
