// A simulated headphones unit at API 1.1.11 behind the simulated driver,
// driven by the parameter layer through the product family's USB device.

#include "SimulatedUsbUnitFixture.h"

#include "interfaces/IKalvostarDevice.h"
#include "interfaces/KnownDeviceRecord.h"
#include "protocol/ApiRegistries.h"
#include "protocol/SharedParams.h"
#include "usb/KalvostarUSBDeviceLists.h"

#include <atomic>
#include <cstring>

using namespace usbtest;
using namespace norvik::kalvostar;

namespace
{

// Stands in for the USB transport device of the device layer above: the
// parameter layer's reads and writes become the unit's named values, and the
// unit's notifications go to the session's decoder.
class UsbUnitAdapter : public IKalvostarDevice, public KalvostarNorvikDeviceNotificationsListener
{
public:
    // The listener is a plain pointer and is not owned, so it must outlive the adapter; the test
    // declares the listener first for that reason.
    UsbUnitAdapter(std::shared_ptr<KalvostarNorvikDevice> d, IKalvostarDeviceNotificationsListener* l)
        : device(std::move(d)), listener(l)
    {
        deviceType = NVH;
        transportKind = usbTransport;
    }

    // Stays null until the unit's version has been read and an API chosen. It is read without a
    // lock on notification, so it must be set before the worker starts.
    std::unique_ptr<SessionAPI::Impl> session;

    ReturnValue getValue(const std::string& key, std::string& value) override
    {
        // Any driver failure becomes one fixed code per operation: 17 for a read, 19 for a text
        // write, 21 for a binary write. The driver's own status is not passed on.
        return device->getValue(key, value) == 0 ? ReturnValue(0) : ReturnValue(17);
    }
    ReturnValue setValue(const std::string& key, const std::string& value) override
    {
        // Values travel as texts: up to their first zero byte.
        return device->setValue(key, std::string(value.c_str())) == 0 ? ReturnValue(0) : ReturnValue(19);
    }
    ReturnValue setValueBinary(const std::string& key, const std::vector<uint8_t> value) override
    {
        return device->setValueBinary(key, value.data(), value.size()) == 0 ? ReturnValue(0) : ReturnValue(21);
    }
    ReturnValue readMessage(IMessage& message) override
    {
        std::string text;
        const auto result = getValue(std::string(message.getName()), text);
        // Pads a short text with zeros or cuts a long one, so that the copy below has exactly
        // getSize() bytes to read. The message is overwritten even when the read failed; the
        // caller has to look at the result.
        text.resize(message.getSize(), '\0');
        std::memcpy(message.data(), text.data(), message.getSize());
        return result;
    }
    ReturnValue writeMessage(IMessage& message) override
    {
        // Hands over the whole record including its padding and relies on setValue to cut it: a
        // four-byte record '4', '8', 0, 0 goes out as the text "48".
        return setValue(std::string(message.getName()),
                        std::string(reinterpret_cast<const char*>(message.data()), message.getSize()));
    }

    void notificationReceived(const uint8_t* data, uint64_t length) override
    {
        // Notifications that come before a session exists are dropped, because only the session
        // can decode them.
        if (session)
            session->onNotification(this, data, length, listener);
    }

    ReturnValue initialize() override { return ReturnValue(0); }
    ReturnValue connect() override { return ReturnValue(0); }
    bool isConnectable() override { return true; }
    bool isConnected() override { return true; }
    ReturnValue disconnect() override { return ReturnValue(0); }
    std::string getName() override { return "NVH"; }
    std::string getSerialNumber() override { return {}; }
    int getRegion() override { return 0; }
    std::string getBleAddress() override { return {}; }
    KnownDeviceRecord getKnownDeviceRecord() override { return {}; }
    void applyKnownDeviceRecord(KnownDeviceRecord) override {}
    bool markForRemoval() override { return false; }
    void clearLastConnected() override {}
    void upload(const UploadRecord&, IKalvostarDeviceNotificationsListener*, juce::Thread*) override {}

private:
    std::shared_ptr<KalvostarNorvikDevice> device;
    IKalvostarDeviceNotificationsListener* listener;
};

// The main view's part: decoded key and value texts land in the map.
struct MainViewListener : IKalvostarDeviceNotificationsListener
{
    std::shared_ptr<SharedParams> params;
    std::atomic<int> parameterChanges{0};

    void parameterChanged(IKalvostarDevice*, const std::string& key, const std::string& value) override
    {
        // Without a map the change is only counted, so params must be set before notifications
        // start if the values are to be kept.
        if (params)
            params->setByName(key, value);
        // Raised after the map is written, so whoever sees the new count also finds the value
        // there.
        ++parameterChanges;
    }
    void statusReceived(IKalvostarDevice*, const DeviceStatusRecord&) override {}
    void batteryStatusReceived(IKalvostarDevice*, int, bool, bool, bool) override {}
    void uwbRssiReceived(IKalvostarDevice*, int) override {}
    void deviceEventReceived(IKalvostarDevice*, const int[2]) override {}
    void transferProgress(int, int, bool, const std::string&, uint32_t, float, float) override {}
    void gapLogReceived(IKalvostarDevice*, const std::string&) override {}
    void gapFileUploadFinished(IKalvostarDevice*) override {}
};

// The three API numbers of the unit's "version" text: ["NVH","1","1","11",...].
ApiVersion parseVersion(const std::string& text)
{
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    for (char c : text)
    {
        // A quote either opens or closes a field. The opening one only clears the buffer and the
        // closing one stores it, so commas and brackets between fields are ignored and an empty
        // pair "" still counts as a field.
        if (c == '"')
        {
            if (quoted)
                fields.push_back(field);
            field.clear();
            quoted = !quoted;
        }
        else if (quoted)
            field.push_back(c);
    }
    // The name and three numbers are needed. A shorter text gives a default version, which then
    // fails the comparison in the test.
    if (fields.size() < 4)
        return {};
    // Index 0 is the model name, so the numbers start at 1: "1","1","11" becomes 1.1.11.
    return {static_cast<uint16_t>(std::stoi(fields[1])), static_cast<uint16_t>(std::stoi(fields[2])),
            static_cast<uint16_t>(std::stoi(fields[3]))};
}

class UsbEndToEnd : public SimulatedUsbUnitTest
{
};

} // namespace

TEST_F(UsbEndToEnd, ParameterRoundTripOverTheSimulatedDriver)
{
    auto config = headphones("E2E0001");
    config.firmwareApi = {1, 1, 11};
    auto unit = bus().plug(config);

    KalvostarUSBDeviceLists lists;
    lists.createEnumerator();
    // Must stop the test on failure, since front() below may not be called on an empty list. The
    // default product 0x000E puts the unit in group 1.
    ASSERT_EQ(lists.refresh(), 1u);
    auto device = std::dynamic_pointer_cast<KalvostarNorvikDevice>(lists.getGroup1Devices().front());
    ASSERT_TRUE(device);

    MainViewListener mainView;
    UsbUnitAdapter adapter(device, &mainView);

    // Select the unit's API.
    std::string versionText;
    ASSERT_EQ(adapter.getValue("version", versionText), ReturnValue(0));
    const auto version = parseVersion(versionText);
    EXPECT_EQ(version, (ApiVersion{1, 1, 11}));
    const auto entry = ApiVersionRegistry::getInstance().findCompatible(IKalvostarDevice::NVH, version);
    ASSERT_TRUE(entry);
    // The lookup is for a compatible entry, so the version found is compared as well, to be sure
    // that the unit's exact API is used.
    EXPECT_EQ(entry->version, (ApiVersion{1, 1, 11}));
    adapter.session = SessionApiFactoryRegistry::getInstance().create(*entry, true);
    ASSERT_TRUE(adapter.session);

    // Initial read over USB.
    EXPECT_EQ(adapter.session->readInitialState(adapter), ReturnValue(0));
    auto params = adapter.session->makeSharedParams();
    mainView.params = params;

    // The notification worker, as the USB transport starts it on connect.
    PauseRecorder pauses;
    // Clock and listener are set before the worker starts, so its first pause is already recorded
    // and its first notification has a receiver.
    device->setClock(pauses.clock);
    device->setNotificationsListener(&adapter);
    device->startWorker();

    // The volume knob: parameter 32 ("gain") as decimal text, one tick.
    const auto requestsBefore = unit->receivedRequests().size();
    params->setParameter(32, std::string("48"));
    params->flushPendingWrites();
    EXPECT_EQ(adapter.session->tick(adapter), ReturnValue(0));
    params->refreshFromDevice();

    const auto requests = unit->receivedRequests();
    // Type 1 and length 7, both low byte first. The length covers four name bytes, the zero byte
    // and two value bytes.
    const std::vector<uint8_t> expected{0x01, 0x00, 0x07, 0x00, 'g', 'a', 'i', 'n', 0x00, '4', '8'};
    EXPECT_NE(std::find(requests.begin() + static_cast<long>(requestsBefore), requests.end(), expected),
              requests.end());
    EXPECT_EQ(unit->value("gain"), std::string("48"));

    // A "mute" notification queued in the unit reaches the map, flagged changed.
    params->forEachEntry(
        [](int id, SharedParams::Entry& param)
        {
            // The initial read may have left the flag set, and the waiting loop below would then
            // end before the notification came.
            if (id == 33)
                param.changed = false;
        });
    // A pause beyond this count shows that the worker has reached its sleep after this point, so
    // the notification is queued only once polling is under way.
    const auto pollsBefore = pauses.snapshot().size();
    ASSERT_TRUE(
        [&]
        {
            // The deadline turns a stuck worker into a failed assertion after five seconds instead
            // of a hanging test.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (pauses.snapshot().size() <= pollsBefore && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return pauses.snapshot().size() > pollsBefore;
        }()); // the worker is past its drain
    unit->notifyKeyValue("mute", "1");

    bool changed = false;
    ParamValue value;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!changed && std::chrono::steady_clock::now() < until)
    {
        const auto mute = params->find(33);
        // Flag and value are taken in the same round, so the value checked later belongs to the
        // round that first saw the flag.
        changed = mute->changed;
        value = mute->value;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The worker sleeps on the clock in pauses, which is destroyed before the device because it
    // was declared later, so the worker has to be stopped before the scope ends.
    device->stopWorker();
    // The adapter also goes before the device does, so the device must not keep a pointer to it.
    device->setNotificationsListener(nullptr);

    EXPECT_TRUE(changed);
    EXPECT_EQ(value, ParamValue(std::string("1")));
    // The flag can be seen just before the counter is raised, so the count is read only after the
    // worker was stopped.
    EXPECT_EQ(mainView.parameterChanges.load(), 1);
}
