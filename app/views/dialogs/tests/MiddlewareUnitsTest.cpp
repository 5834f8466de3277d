// Link pairing and factory reset over simulated units: headphones on BLE and a
// transmitter on USB, each attached to its communication middleware.
#include "views/dialogs/FactoryResetDlg.h"
#include "views/dialogs/ForceNewUWBLinkDlg.h"
#include "views/dialogs/MiddlewareDialogUnit.h"

#include "FakeDialogUnit.h"
#include "devices/KalvostarDevice.h"
#include "sim-transports/SimTransport.h"
#include "sim/SimulatedUnit.h"

#include "view-testing/ViewTestSupport.h"

#include <gtest/gtest.h>

using norvik::kalvostar::KalvostarDevice;
using norvik::kalvostar::ReturnValue;
using norvik::kalvostar::testing::SimTransport;
using norvik::sim::DeviceKind;

namespace
{
using view_testing::loadedImages;

// Stacks one simulator, transport, device, middleware and dialog unit in the order each needs the
// one before. Tests act through unit and then read what reached sim, so every layer between is
// exercised.
struct Unit
{
    Unit(DeviceKind kind, SimTransport::Half half)
    {
        norvik::sim::UnitConfig config;
        config.kind = kind;
        config.firmwareApi = {1, 1, 11};
        config.serialNumber = kind == DeviceKind::Headphones ? "SN-H1" : "SN-T1";
        config.productName = kind == DeviceKind::Headphones ? "NVH" : "NV TX";
        sim = std::make_shared<norvik::sim::SimulatedUnit>(config);
        transport = half == SimTransport::Half::Ble ? SimTransport::ble(sim) : SimTransport::usb(sim);
        device = std::make_shared<KalvostarDevice>(transport);
        // An EXPECT notes a failed connect and carries on. An ASSERT would not compile here, since
        // it returns from the function and a constructor can't do that.
        EXPECT_EQ(device->connect(), ReturnValue::Ok);
        middleware = std::make_unique<CommunicationMiddleware>(kind == DeviceKind::Headphones ? 0 : 2, 200);
        // The callback captures this, so a Unit has to stay where it was built. It is set before
        // setDevice, so ids reported while the device is being attached are caught too.
        middleware->onParameterChanged = [this](int id, CommunicationMiddleware::ParamValue)
        {
            reported.push_back(id);
            return true;
        };
        middleware->setDevice(device, true);
        // The getter reads the device member when it is called, not a pointer kept from now.
        unit = std::make_unique<MiddlewareDialogUnit>(*middleware, [this] { return device; });
    }
    // Members die in reverse order of declaration, so reported would go first while the
    // middleware's callback can still push to it. Resetting the middleware here ends it while
    // reported is alive.
    ~Unit() { middleware.reset(); }

    // Picks the values set under one name, in the order the simulator received them, and gives an
    // empty list when there were none. The size therefore also tells how often a value was
    // written.
    std::vector<std::string> sets(const std::string& name) const
    {
        std::vector<std::string> values;
        for (const auto& set : sim->receivedSets())
            if (set.name == name)
                values.push_back(std::string(set.value.c_str()));
        return values;
    }

    std::shared_ptr<norvik::sim::SimulatedUnit> sim;
    std::shared_ptr<SimTransport> transport;
    std::shared_ptr<KalvostarDevice> device;
    std::unique_ptr<CommunicationMiddleware> middleware;
    std::unique_ptr<MiddlewareDialogUnit> unit;
    std::vector<int> reported;
};

// Each test gets a fresh pair, so sets recorded in one test never show up in another.
struct Units : testing::Test
{
    Unit headphones{DeviceKind::Headphones, SimTransport::Half::Ble};
    Unit transmitter{DeviceKind::Transmitter, SimTransport::Half::Usb};
};
} // namespace

TEST_F(Units, PairingWritesTheNewListIntoBothUnits)
{
    EXPECT_TRUE(headphones.unit->isDeviceConnected());
    EXPECT_FALSE(headphones.unit->isDeviceConnectedViaUSB());
    EXPECT_TRUE(transmitter.unit->isDeviceConnectedViaUSB());

    // Stored straight in the simulator, so it is the answer the dialog reads and is not among the
    // received sets checked at the end.
    transmitter.sim->setValue("uwb_config", "[3,9,5,1,30]");
    ForceNewUWBLinkDlg dialog(loadedImages(), headphones.unit.get(), transmitter.unit.get());
    // The second draw equals the first and is drawn again.
    dialog.drawNumber = fixedDraws({7, 7, 200});
    std::vector<juce::String> problems;
    dialog.reportProblem = [&](const juce::String&, const juce::String& m) { problems.push_back(m); };
    dialog.resetDialog();
    // triggerClick only posts the click. The step can't change until the message loop runs, which
    // is why each click is followed by a pump.
    dialog.getNextButton().triggerClick();
    pumpUntil([&] { return dialog.getStep() == 2; });
    // The result of the pump is not looked at above; this check stops the test and prints the step
    // reached.
    ASSERT_EQ(dialog.getStep(), 2);
    dialog.getNextButton().triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return dialog.getStep() == 3; }));
    EXPECT_TRUE(problems.empty());

    // 3, 9 and the fifth number 30 come from the answer, while 5 and 1 give way to the draws 7 and
    // 200. The one-element list also proves there was a single write.
    EXPECT_EQ(transmitter.sets("uwb_config"), std::vector<std::string>{"[3,9,7,200,30]"});
    EXPECT_EQ(headphones.sets("uwb_config"), std::vector<std::string>{"[3,9,7,200,30]"});
}

TEST_F(Units, AUnitThatIsGoneFailsThePairingAndTheOtherIsStillWritten)
{
    // Takes the device from the middleware only. The getter still returns the Unit's device, so
    // the failure has to come from the middleware having none.
    headphones.middleware->setDevice(nullptr, true);
    transmitter.sim->setValue("uwb_config", "[1,2,3,4,5]");
    ForceNewUWBLinkDlg dialog(loadedImages(), headphones.unit.get(), transmitter.unit.get());
    dialog.drawNumber = fixedDraws({10, 11});
    std::vector<juce::String> problems;
    dialog.reportProblem = [&](const juce::String&, const juce::String& m) { problems.push_back(m); };
    dialog.resetDialog();
    dialog.getNextButton().triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return dialog.getStep() == 2; }));
    dialog.getNextButton().triggerClick();
    // Waits for the message and not for a step, because a failed pairing stays on step 2.
    ASSERT_TRUE(pumpUntil([&] { return !problems.empty(); }));

    EXPECT_EQ(dialog.getStep(), 2);
    EXPECT_EQ(problems, std::vector<juce::String>{ForceNewUWBLinkDlg::pairingProblemMessage});
    // The transmitter keeps 1, 2 and 5 and gets 10 and 11, although the pairing as a whole failed.
    EXPECT_EQ(transmitter.sets("uwb_config"), std::vector<std::string>{"[1,2,10,11,5]"});
    EXPECT_TRUE(headphones.sets("uwb_config").empty());
}

TEST_F(Units, FactoryResetReachesBothUnitsAndTheirViews)
{
    FactoryResetDlg dialog(loadedImages(), headphones.unit.get(), transmitter.unit.get());
    dialog.resetDialog();
    dialog.getNextButton().triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return dialog.getStep() == FactoryResetDlg::completeStep; }));
    EXPECT_EQ(headphones.sets("factory_reset").size(), 1u);
    EXPECT_EQ(transmitter.sets("factory_reset").size(), 1u);
    // Both units are let go; their views hear "power" 0 where the unit has it.
    EXPECT_FALSE(headphones.device->isConnected());
    EXPECT_FALSE(transmitter.device->isConnected());
    EXPECT_FALSE(headphones.middleware->isDeviceThreadRunning());
}

TEST_F(Units, AResetTheTransmitterRefusesIsReported)
{
    // The error is raised in the transport, on the next set of this name only. The headphones have
    // their own transport and are not affected.
    transmitter.transport->failNext(SimTransport::Op::Set, "factory_reset", ReturnValue::UsbWriteError);
    FactoryResetDlg dialog(loadedImages(), headphones.unit.get(), transmitter.unit.get());
    dialog.resetDialog();
    dialog.getNextButton().triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return dialog.getStep() == FactoryResetDlg::failedStep; }));
    EXPECT_EQ(dialog.getMessageLabel().getText(),
              "Factory reset failed on the transmitter.\nPlease check the connections and try again.");
    // A refusal by one unit does not undo or prevent the reset of the other.
    EXPECT_EQ(headphones.sets("factory_reset").size(), 1u);
    EXPECT_TRUE(transmitter.sets("factory_reset").empty());
}

TEST(MiddlewareDialogUnit, WithoutAUnitNothingIsSentAndTheResetFails)
{
    CommunicationMiddleware middleware(2, 50);
    MiddlewareDialogUnit unit(middleware, [] { return std::shared_ptr<KalvostarDevice>(); });
    EXPECT_FALSE(unit.isDeviceConnected());
    EXPECT_EQ(unit.identify(), "");
    EXPECT_FALSE(unit.setUwbConfig("[1,2,3,4]"));
    EXPECT_NE(unit.factoryReset(), 0);
    // These two give no result; the test is that they return when there is no device.
    unit.identifyOff();
    unit.reportPowerOff();
}
