// A simulated headphones unit found by the BLE detector and driven through
// the logical device over BLE: connect with the initial read, ticks, a
// parameter set reaching the unit, a notification reaching the listener. On
// the simulated radio, and on the daemon's backend with the stand-in daemon.

#include "BleTestBench.h"
#include "BlueZTestBench.h"
#include "end-to-end-bench/EndToEndBench.h"

#include "devices/KalvostarDevice.h"
#include "protocol/SessionAPI.h"
#include "protocol/SharedParams.h"

using namespace bletest;
using endtoend::MainViewRecorder;
using norvik::kalvostar::KalvostarDevice;

namespace
{

// One of the stacks, as this test uses it.
class Stack
{
public:
    // Stacks are owned through a unique_ptr to this base, so the destructor must be virtual for
    // the held stack to be taken down.
    virtual ~Stack() = default;
    virtual BleRadio& radio() = 0;
    virtual void settle() = 0;
};

// Gives stack types without a common base one interface. Any type fits that has a public `radio`
// pointer and a settle().
template <typename Of>
class StackOf : public Stack
{
public:
    BleRadio& radio() override { return *stack.radio; }
    void settle() override { stack.settle(); }

private:
    Of stack;
};

std::unique_ptr<Stack> makeStack(const std::string& name)
{
    // Any name other than "bluez" gives the simulated stack, so a new parameter value needs a
    // branch here.
    if (name == "bluez")
        return std::make_unique<StackOf<BlueZStack>>();
    return std::make_unique<StackOf<SimulatedStack>>();
}

// Carries the stack's name as its parameter; the stack itself is made in the test body.
class BleEndToEnd : public ::testing::TestWithParam<std::string>
{
};

} // namespace

// The parameter becomes the end of the test's name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Stacks, BleEndToEnd, ::testing::Values("simulated", "bluez"),
                         [](const ::testing::TestParamInfo<std::string>& stackName) { return stackName.param; });

TEST_P(BleEndToEnd, ASimulatedHeadphonesUnitOverBleThroughTheLogicalDevice)
{
    // Made first and so destroyed last, after the detector and the devices that work on it.
    const auto stack = makeStack(GetParam());
    UnitConfig config;
    // The serial number, API version and region set here are compared below with what the initial
    // read brought back.
    config.serialNumber = "E2E-BLE-1";
    config.firmwareApi = {1, 1, 11};
    config.regulatoryRegion = 2;
    const auto unit = std::make_shared<SimulatedUnit>(config);
    const auto air = stack->radio().bringInRange(unit);

    DetectorEvents detected;
    BLEDetector detector(&detected);
    ASSERT_EQ(detector.init(), ReturnValue::Ok);
    ASSERT_EQ(detector.scanStart(), ReturnValue::Ok);
    stack->radio().advertiseNow();
    // On the daemon's backend the sighting travels over a bus, so the report may come after
    // advertiseNow has returned.
    ASSERT_TRUE(detected.waitFor(DetectorEvents::Kind::Found, 1));
    const auto found = detected.of(DetectorEvents::Kind::Found);
    ASSERT_EQ(found.size(), 1u);
    const std::shared_ptr<KalvostarBLEDevice> transport = found.front();
    EXPECT_EQ(transport->deviceType, IKalvostarDevice::NVH);

    // The logical device works on the very object the detector reported, which is why the link
    // state can be checked on `transport` later.
    const auto device = std::make_shared<KalvostarDevice>(transport);
    MainViewRecorder mainView;
    device->setNotificationsListener(&mainView);

    // Connecting includes the initial read, so the device info is complete once this returns.
    ASSERT_EQ(device->connect(), ReturnValue::Ok);
    EXPECT_EQ(device->getActiveTransport(), IKalvostarDevice::bleTransport);
    EXPECT_TRUE(device->isConnected());
    const auto info = device->getDeviceInfo();
    EXPECT_EQ(info.serialNumber, "E2E-BLE-1");
    EXPECT_EQ(info.bleAddress, air->address());
    EXPECT_EQ(info.region, 2);
    EXPECT_EQ(info.deviceType, IKalvostarDevice::NVH);
    EXPECT_EQ(info.version.apiVersion(), (norvik::kalvostar::ApiVersion{1, 1, 11}));
    EXPECT_FALSE(device->needsFirmwareUpdate());
    // The connect led to exactly one updated report from the detector.
    EXPECT_EQ(detected.of(DetectorEvents::Kind::Updated).size(), 1u);

    const auto session = device->getSessionAPI();
    ASSERT_NE(session, nullptr);
    const auto params = session->impl->makeSharedParams();
    EXPECT_EQ(device->tick(), ReturnValue::Ok);

    EXPECT_EQ(endtoend::setGainAndTick(*device, *params, "48"), ReturnValue::Ok);
    EXPECT_EQ(unit->value("gain"), "48");

    // The value starts at the unit and crosses the link to the listener on another thread, hence
    // the wait.
    unit->notifyKeyValue("mute", "1");
    EXPECT_TRUE(mainView.waitFor("mute", "1"));

    EXPECT_EQ(device->disconnect(), ReturnValue::Ok);
    EXPECT_FALSE(transport->isConnected());
    EXPECT_EQ(device->tick(), ReturnValue::TickNotAllowed);
    // Lets a late disconnected event arrive first; otherwise the check below could pass before the
    // event was handled.
    stack->settle();
    EXPECT_FALSE(transport->isRemovalPending()) << "a disconnect the program asked for is no loss";
}
