// One simulated headphones unit on the simulated driver's bus and in range of
// the simulated radio at once: the device manager over the real USB and BLE
// detectors makes it one logical device, which connects over USB, ticks and
// takes a file, and is lost cleanly once unplugged and out of range.

#include "ManagerTestBench.h"
#include "end-to-end-bench/EndToEndBench.h"

#include "Simulated/SimulatedBackend.h"
#include "SimulatedDriverTest.h"
#include "ble/BLEDetector.h"
#include "nvk/DriverSettings.h"
#include "protocol/SessionAPI.h"
#include "protocol/SharedParams.h"
#include "sim/BleRadio.h"
#include "sim/MakerGatt.h"

using endtoend::MainViewRecorder;
using namespace managertest;
using norvik::kalvostar::BLEDetector;
using norvik::kalvostar::IKalvostarDevice;
using norvik::kalvostar::KalvostarDevice;
using norvik::kalvostar::KalvostarDeviceManager;
using norvik::kalvostar::ReturnValue;
namespace sim = norvik::sim;

namespace
{

class ManagerEndToEnd : public sim::SimulatedDriverTest
{
protected:
    void SetUp() override
    {
        sim::SimulatedDriverTest::SetUp();
        previousStack = SimpleBLE::Backends::replace(std::make_shared<SimpleBLE::Backends::SimulatedBackend>(radio));
        store = std::make_unique<norvik::testing::MemoryKnownDevices>();
    }

    void TearDown() override
    {
        manager.reset();
        store.reset();
        SimpleBLE::Backends::replace(previousStack);
        sim::SimulatedDriverTest::TearDown();
    }

    static std::shared_ptr<sim::SimulatedUnit> headphones(const std::string& serial)
    {
        sim::UnitConfig config;
        config.vendorId = NVK::settings::makerVendorId();
        config.productId = 0x000E;
        config.serialNumber = serial;
        config.firmwareApi = {1, 1, 11};
        return std::make_shared<sim::SimulatedUnit>(config);
    }

    void makeManager()
    {
        kv::DeviceManagerParts parts;
        parts.bleDetector = [this](kv::IDeviceDetectorListener* l)
        {
            auto detector = std::make_unique<BLEDetector>(l, BLEDetector::defaultLostTimeoutMs, bleClock);
            bleDetector = detector.get();
            return detector;
        };
        parts.knownDevices = store.get();
        manager = std::make_unique<KalvostarDeviceManager>(&listener, std::move(parts));
    }

    TemporaryFolder home;
    norvik::testing::ManualClock bleClock;
    // Advertisements only on advertiseNow.
    std::shared_ptr<sim::BleRadio> radio =
        std::make_shared<sim::BleRadio>(sim::makerGattLayout(), std::chrono::milliseconds(0));
    std::shared_ptr<SimpleBLE::Backends::BackendBase> previousStack;
    std::unique_ptr<norvik::testing::MemoryKnownDevices> store;
    ManagerRecorder listener;
    BLEDetector* bleDetector = nullptr;
    std::unique_ptr<KalvostarDeviceManager> manager;
};

} // namespace

TEST_F(ManagerEndToEnd, OneUnitOnUsbAndBleIsOneDeviceFromFoundToLost)
{
    const auto unit = headphones("E2E-MGR-1");
    const auto address = unit->value("mac_ble_adv").value_or("");
    ASSERT_FALSE(address.empty());
    bus().plugUnit(unit);
    const auto air = radio->bringInRange(unit);

    makeManager();
    ASSERT_EQ(manager->init(), ReturnValue::Ok);
    ASSERT_EQ(manager->scanStart(), ReturnValue::Ok);
    radio->advertiseNow();
    ASSERT_TRUE(listener.waitFor("found " + address));
    EXPECT_EQ(listener.snapshot(), (std::vector<std::string>{"hotplug", "updated " + address, "found " + address}));
    ASSERT_EQ(manager->getDevices().size(), 1u);
    auto device = manager->findDevice(address);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->transportKind, IKalvostarDevice::usbTransport | IKalvostarDevice::bleTransport);
    EXPECT_EQ(device->deviceType, IKalvostarDevice::NVH);

    // Connected over USB: the first connection of these headphones marks them for auto-connect.
    MainViewRecorder mainView;
    device->setNotificationsListener(&mainView);
    ASSERT_EQ(device->connect(), ReturnValue::Ok);
    EXPECT_EQ(device->getActiveTransport(), IKalvostarDevice::usbTransport);
    EXPECT_EQ(device->getSerialNumber(), "E2E-MGR-1");
    KnownDeviceRecord probe;
    probe.win_bt_mac_addr = address;
    EXPECT_TRUE(store->findDevice(probe).auto_connect);
    EXPECT_GT(store->findDevice(probe).last_connected, KalvostarDeviceManager::firstConnectionBefore);

    // Ticks, and a parameter set that reaches the unit.
    const auto session = device->getSessionAPI();
    ASSERT_NE(session, nullptr);
    const auto params = session->impl->makeSharedParams();
    EXPECT_EQ(device->tick(), ReturnValue::Ok);
    EXPECT_EQ(endtoend::setGainAndTick(*device, *params, "48"), ReturnValue::Ok);
    // Over USB a message goes with its whole buffer; the text ends at its first zero byte.
    EXPECT_EQ(std::string(unit->value("gain").value_or("").c_str()), "48");

    // A firmware file in 497-byte chunks; the unit's "upload_success" ends it.
    std::string content(1500, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 13);
    const auto file = home.folder.getChildFile("nvh_1.1.11.bin");
    ASSERT_TRUE(file.replaceWithData(content.data(), content.size()));
    device->startUpload(file, KalvostarDevice::Firmware);
    EXPECT_TRUE(mainView.uploadFinished());
    EXPECT_EQ(unit->receivedUpload().name, "firmware.bin");
    EXPECT_EQ(unit->receivedUpload().bytes, content);
    EXPECT_EQ(unit->receivedUpload().chunkIndices.size(), 4u);
    device->stopUpload();

    // Unplugged: the device stays, over BLE alone.
    listener.clear();
    bus().unplug(unit);
    ASSERT_TRUE(listener.waitFor("found " + address));
    EXPECT_EQ(listener.snapshot(), (std::vector<std::string>{"hotplug", "found " + address}));
    EXPECT_EQ(device->transportKind, IKalvostarDevice::bleTransport);
    EXPECT_EQ(device->disconnect(), ReturnValue::Ok);

    // Out of range for longer than the lost time-out: the device leaves.
    radio->takeOutOfRange(air);
    bleClock.advance(std::chrono::milliseconds(BLEDetector::defaultLostTimeoutMs + 1));
    bleDetector->runTurn();
    ASSERT_TRUE(listener.waitFor("lost " + address));
    EXPECT_TRUE(manager->getDevices().empty());
    const std::weak_ptr<KalvostarDevice> released = device;
    device->setNotificationsListener(nullptr);
    device.reset();
    // Released on the executor's thread once nobody else holds it.
    manager->clearDevices();
    EXPECT_TRUE(released.expired());
}

// The sample rate goes to the driver, not through the unit's messages. The
// views show the unit's rate and write it back once (the settings page's box
// does); a rate set on the unit afterwards, not by the program, must stay.
TEST_F(ManagerEndToEnd, ASampleRateSetOnTheUnitStaysAfterTheProgramEchoedTheOldOne)
{
    const auto unit = headphones("E2E-MGR-2");
    const auto address = unit->value("mac_ble_adv").value_or("");
    bus().plugUnit(unit);
    radio->bringInRange(unit);

    makeManager();
    ASSERT_EQ(manager->init(), ReturnValue::Ok);
    ASSERT_EQ(manager->scanStart(), ReturnValue::Ok);
    radio->advertiseNow();
    ASSERT_TRUE(listener.waitFor("found " + address));
    auto device = manager->findDevice(address);
    ASSERT_TRUE(device);
    ASSERT_EQ(device->connect(), ReturnValue::Ok);
    ASSERT_EQ(device->getActiveTransport(), IKalvostarDevice::usbTransport);

    const auto session = device->getSessionAPI();
    ASSERT_NE(session, nullptr);
    const auto params = session->impl->makeSharedParams();
    const int rateId = params->getParamId("usb_sample_rate");
    ASSERT_GE(rateId, 0);
    ASSERT_EQ(device->tick(), ReturnValue::Ok);
    ASSERT_EQ(params->find(rateId)->value, kv::ParamValue(uint32_t{48000}));

    params->setParameter(rateId, uint32_t{48000});
    params->flushPendingWrites();
    ASSERT_EQ(device->tick(), ReturnValue::Ok);

    ASSERT_TRUE(unit->setSampleRate(96000));
    // As the device thread's passes do: tick, then take what the unit changed.
    std::vector<kv::ParamValue> seen;
    for (int pass = 0; pass < 3; ++pass)
    {
        ASSERT_EQ(device->tick(), ReturnValue::Ok);
        params->refreshFromDevice();
        seen.push_back(params->find(rateId)->value);
    }
    EXPECT_EQ(unit->sampleRate(), 96000u);
    EXPECT_EQ(seen, std::vector<kv::ParamValue>(3, uint32_t{96000}));
    device->disconnect();
}
