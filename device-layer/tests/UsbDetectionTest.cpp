/*
 * Tests hot-plug detection against a simulated USB bus. A test plugs, unplugs or reboots a
 * simulated unit, the detection thread filters the event by the supported list and calls the
 * listener, and a Recorder gathers the calls for the test thread to check. Each Recorder is made
 * before the detection that reports to it, so it is destroyed after that thread has been joined.
 * The last tests cover starts that fail and a plain listing with no detection running.
 */
#include "SimulatedDriverFixture.h"

#include "nvk/Exceptions.h"
#include "nvk/UsbDetection.h"

#include <condition_variable>
#include <mutex>

using namespace nvktest;
namespace sim = norvik::sim;

namespace
{

// Both entries share vendor 0xFFF0, so a unit with that vendor and product 0x000C tests the
// filtering by product.
const NVK::SupportedDeviceIdList supported{{0xFFF0, 0x000E}, {0xFFF0, 0x0010}};

// Collects callbacks from the detection thread.
struct Recorder
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<NVK::NorvikDeviceID, bool>> calls;

    NVK::UsbDetectionThread::Callback callback()
    {
        // The callback holds a plain pointer to this Recorder, which must outlive every detection
        // it is given to.
        return [this](NVK::NorvikDeviceID id, bool arrived)
        {
            std::lock_guard lock(mutex);
            calls.emplace_back(std::move(id), arrived);
            changed.notify_all();
        };
    }

    // Waits (bounded) until count calls arrived; the calls so far.
    std::vector<std::pair<NVK::NorvikDeviceID, bool>> awaitCalls(size_t count)
    {
        std::unique_lock lock(mutex);
        // The predicate also counts calls made before the wait began. A time-out is not reported:
        // the list is returned as it stands, perhaps with fewer than count entries.
        changed.wait_for(lock, std::chrono::seconds(5), [&] { return calls.size() >= count; });
        return calls;
    }
};

class UsbDetection : public SimulatedDriverTest
{
protected:
    void SetUp() override
    {
        SimulatedDriverTest::SetUp();
        // The hot-plug source follows the loaded driver: load it first.
        VersionedBackend loadsTheDriver(handler);
    }
};

// Only start() matters here, as its exception is what the test looks for; the other methods just
// complete the interface.
class FailingSource : public NVK::IHotplugSource
{
public:
    void start() override { throw std::runtime_error("no hot-plug here"); }
    std::optional<NVK::HotplugEvent> wait(std::chrono::milliseconds) override { return std::nullopt; }
    void wake() override {}
    std::vector<std::wstring> listPresentPaths() override { return {}; }
};

} // namespace

TEST_F(UsbDetection, OneCallbackPerPlugAndUnplug)
{
    Recorder recorder;
    auto detection = NVK::startUsbDetection(recorder.callback(), supported);

    // Product 0x000E is in the list, so only the vendor, changed to 0x1111, can keep this unit
    // out.
    auto foreign = unitConfig(0x000E, "OTHER");
    foreign.vendorId = 0x1111;
    bus().plug(foreign);                           // not supported: no call
    bus().plug(unitConfig(0x000C, "UNSUPPORTED")); // not in the list: no call
    auto unit = bus().plug(unitConfig(0x000E, "hp1"));
    bus().unplug(unit);

    const auto calls = recorder.awaitCalls(2);
    detection.reset(); // joins: nothing more can come
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(calls[0].first, (NVK::NorvikDeviceID{0xFFF0, 0x000E, "HP1"}));
    EXPECT_EQ(calls[0].first.serialNumber, "HP1"); // paths are upper case
    EXPECT_TRUE(calls[0].second);
    EXPECT_EQ(calls[1].first, calls[0].first);
    EXPECT_FALSE(calls[1].second);
}

// A listener that throws is logged: the program does not end and later events still come.
TEST_F(UsbDetection, AThrowingListenerDoesNotEndTheDetection)
{
    Recorder recorder;
    auto record = recorder.callback();
    auto detection = NVK::startUsbDetection(
        [&](NVK::NorvikDeviceID id, bool arrived)
        {
            // Recorded before the throw, so the call counts even though the listener then fails.
            record(id, arrived);
            if (arrived)
                throw std::runtime_error("listener fault");
            throw 42; // not even an exception class
        },
        supported);

    // The plug raises the runtime_error and the unplug the int; the third call, for TX1, proves
    // that the thread outlived both.
    auto unit = bus().plug(unitConfig(0x000E, "hp1"));
    bus().unplug(unit);
    bus().plug(unitConfig(0x0010, "tx1"));

    const auto calls = recorder.awaitCalls(3);
    detection.reset();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_TRUE(calls[0].second);
    EXPECT_FALSE(calls[1].second);
    EXPECT_EQ(calls[2].first, (NVK::NorvikDeviceID{0xFFF0, 0x0010, "TX1"}));
}

TEST_F(UsbDetection, RebootIntoDfuReportsTheUnitGoneAndBack)
{
    // Plugged before the detection starts, and still exactly two calls are expected, the first a
    // removal: a unit already present at the start gives no arrival call.
    auto unit = bus().plug(unitConfig(0x0010, "TX1"));
    Recorder recorder;
    auto detection = NVK::startUsbDetection(recorder.callback(), supported);

    VersionedBackend backend(handler);
    backend.open(idOf(*unit));
    backend.rebootToMode(true);

    const auto calls = recorder.awaitCalls(2);
    detection.reset();
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_FALSE(calls[0].second);
    EXPECT_TRUE(calls[1].second);
}

TEST_F(UsbDetection, StartFailuresAreReported)
{
    Recorder recorder;
    // The expected text is a fixed prefix followed by the message of the exception that start()
    // threw.
    expectErrorText(
        [&] { NVK::UsbDetectionThread failing(recorder.callback(), supported, std::make_unique<FailingSource>()); },
        "USB hot-plug detection failed to start: no hot-plug here");

    auto first = NVK::startUsbDetection(recorder.callback(), supported);
    expectErrorText([&] { NVK::startUsbDetection(recorder.callback(), supported); },
                    "USB hot-plug detection failed to start: another USB detection is running");
    first.reset();
    // Once the first is gone another can start.
    EXPECT_TRUE(NVK::startUsbDetection(recorder.callback(), supported));
}

TEST_F(UsbDetection, ListsPresentDevicesThroughTheBackend)
{
    bus().plug(unitConfig(0x000E, "hp1"));
    bus().plug(unitConfig(0x000C, "NOT-LISTED"));
    bus().plug(unitConfig(0x0010, "tx1"));
    VersionedBackend backend(handler);
    // Of the three units plugged, the one with product 0x000C must be left out.
    const auto ids = backend.listDevicePaths(supported);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0].serialNumber, "HP1");
    EXPECT_EQ(ids[1].productId, 0x0010);
}
