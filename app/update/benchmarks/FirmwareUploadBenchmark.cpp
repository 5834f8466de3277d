// The time to upload a 1 MB image to a simulated unit, over USB (the
// simulated driver) and over BLE (the simulated radio), each beside the time
// the same upload records take when written one after another with nothing
// else: no file read, no acknowledgement waits, no progress reports. The
// ratio says what the upload adds to the bare record exchanges.

#include "firmware-images/FirmwareImages.h"
#include "notifications/IgnoringNotificationsListener.h"

#include "Simulated/SimulatedBackend.h"
#include "SimulatedDriverEnvironment.h"
#include "ble/BLEDetector.h"
#include "devices/KalvostarDevice.h"
#include "devices/UploadRecords.h"
#include "devices/manager/KalvostarDeviceManager.h"
#include "files/KnownDevicesStore.h"
#include "nvk/DriverSettings.h"
#include "sim/BleRadio.h"
#include "sim/MakerGatt.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace
{
namespace kv = norvik::kalvostar;
namespace sim = norvik::sim;
using Clock = std::chrono::steady_clock;

// Also the byte count per iteration from which the benchmark's throughput is worked out.
constexpr std::size_t imageSize = 1024 * 1024;

// Hears the devices the manager makes and the end of each upload.
class Listener : public kv::KalvostarDeviceManager::KalvostarDeviceManagerListener,
                 public norvik::testing::IgnoringNotificationsListener
{
public:
    void deviceUpdated(std::shared_ptr<kv::KalvostarDevice> d) override { note(d); }
    void deviceFound(std::shared_ptr<kv::KalvostarDevice> d) override { note(d); }
    void deviceLost(std::shared_ptr<kv::KalvostarDevice>) override {}
    void hotplugEvent() override {}

    std::shared_ptr<kv::KalvostarDevice> waitForDevice(const std::string& address, int transport)
    {
        // The wait releases the mutex, so note can add devices meanwhile; the condition is tested
        // again after each change. After 20 seconds without a match the result is null.
        std::unique_lock lock(mutex);
        std::shared_ptr<kv::KalvostarDevice> found;
        changed.wait_for(lock, std::chrono::seconds(20),
                         [&]
                         {
                             const auto it = devices.find(address);
                             // The transport is tested as a bit mask, so a device that has further
                             // transport bits set matches too.
                             if (it == devices.end() || (it->second->transportKind & transport) == 0)
                                 return false;
                             found = it->second;
                             return true;
                         });
        return found;
    }

    void transferProgress(int event, int, bool ok, const std::string&, uint32_t, float, float) override
    {
        if (event != UploadFinished)
            return;
        const std::lock_guard lock(mutex);
        finished = true;
        finishedOk = ok;
        changed.notify_all();
    }

    // Starts the upload and waits for its end; the seconds it took.
    double upload(kv::KalvostarDevice& device, const juce::File& file)
    {
        {
            const std::lock_guard lock(mutex);
            // Cleared before the start; otherwise the end of the previous upload would satisfy the
            // wait at once.
            finished = false;
        }
        const auto start = Clock::now();
        // Called without the mutex, because transferProgress takes it to report the end. An upload
        // that ends before the wait begins is not missed, since the wait looks at the flag first.
        device.startUpload(file, kv::KalvostarDevice::TestImage);
        std::unique_lock lock(mutex);
        // A time-out and an upload that reports failure both give -1, which runUpload tells from a
        // real time by its sign.
        if (!changed.wait_for(lock, std::chrono::minutes(2), [&] { return finished; }) || !finishedOk)
            return -1.0;
        // Taken before stopUpload, so that ending the upload does not count towards its time.
        const auto seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // Released first, so that a notification arriving while stopUpload runs can still take the
        // mutex.
        lock.unlock();
        device.stopUpload();
        return seconds;
    }

private:
    void note(const std::shared_ptr<kv::KalvostarDevice>& d)
    {
        const std::lock_guard lock(mutex);
        // Keyed by BLE address for USB devices as well; a later device object with the same
        // address replaces the earlier one.
        devices[d->getBleAddress()] = d;
        changed.notify_all();
    }

    // Guards the device map and both upload flags. The one condition variable serves both waits,
    // each of which checks its own condition after waking.
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, std::shared_ptr<kv::KalvostarDevice>> devices;
    bool finished = false;
    bool finishedOk = false;
};

// One headphones unit on the simulated bus, one in range of the simulated
// radio only, both connected through the device manager.
class Bench
{
public:
    // The order matters: the driver, the bus, the image and both units are ready before the
    // manager starts, and the devices are connected last, because connect waits for what the scan
    // reports.
    Bench()
    {
        // createTempFile only picks a free name, so the folder has to be made here. HOME and
        // XDG_DATA_HOME then point into it, and the destructor removes it with its content.
        home.createDirectory();
        ::setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
        ::setenv("XDG_DATA_HOME", home.getChildFile(".local/share").getFullPathName().toRawUTF8(), 1);
        sim::SimulatedDriverEnvironment::registerDriver();
        sim::SimulatedDriverEnvironment::bus().reset();

        const auto bytes = norvik::testing::firmware::headphonesContainer("k40", {1, 1, 11}, {2, 4}, imageSize - 192);
        image = home.getChildFile("image.bin");
        image.replaceWithData(bytes.data(), bytes.size());

        sim::UnitConfig usbConfig;
        usbConfig.vendorId = NVK::settings::makerVendorId();
        usbConfig.serialNumber = "BENCH-USB";
        usbUnit = std::make_shared<sim::SimulatedUnit>(usbConfig);
        sim::SimulatedDriverEnvironment::bus().plugUnit(usbUnit);

        sim::UnitConfig bleConfig;
        bleConfig.serialNumber = "BENCH-BLE";
        bleUnit = std::make_shared<sim::SimulatedUnit>(bleConfig);
        air = radio->bringInRange(bleUnit);

        kv::DeviceManagerParts parts;
        parts.knownDevices = &store;
        manager = std::make_unique<kv::KalvostarDeviceManager>(&listener, std::move(parts));
        manager->init();
        manager->scanStart();
        // Comes after scanStart, so that the scan has been started when the radio unit advertises.
        radio->advertiseNow();

        usbDevice = connect(*usbUnit, kv::IKalvostarDevice::usbTransport);
        bleDevice = connect(*bleUnit, kv::IKalvostarDevice::bleTransport);
    }

    // Takes things down in reverse: the devices stop reporting and disconnect, then they and the
    // manager are released, and only then are the previous Bluetooth backend restored, the bus
    // reset and the folder deleted.
    ~Bench()
    {
        for (auto* d : {usbDevice.get(), bleDevice.get()})
            if (d != nullptr)
            {
                d->setNotificationsListener(nullptr);
                d->disconnect();
            }
        usbDevice.reset();
        bleDevice.reset();
        manager.reset();
        SimpleBLE::Backends::replace(previousStack);
        sim::SimulatedDriverEnvironment::bus().reset();
        home.deleteRecursively();
    }

    // The same records as an upload of the image, written back to back.
    static double exchangesAlone(kv::KalvostarDevice& device, const juce::File& file, std::size_t chunk)
    {
        juce::MemoryBlock content;
        // The file is read before the clock starts, so the time covers building and writing the
        // records alone.
        file.loadFileAsData(content);
        const auto* bytes = static_cast<const uint8_t*>(content.getData());
        const auto size = content.getSize();
        const auto start = Clock::now();
        device.setValueBinary("upload", kv::uploadRecords::emptyStart());
        device.setValueBinary("upload", kv::uploadRecords::start(static_cast<uint32_t>(size), 0, "test.bin"));
        // Records are numbered from 0 and the last one carries what is left: 1000 bytes in chunks
        // of 300 would make records at 0, 300, 600 and 900, the last with 100 bytes.
        for (std::size_t at = 0, index = 0; at < size; at += chunk, ++index)
            device.setValueBinary("upload", kv::uploadRecords::data(static_cast<uint32_t>(index), bytes + at,
                                                                    std::min(chunk, size - at)));
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

    // Members are initialised in this order and destroyed in reverse: the store needs the folder,
    // the backend needs the radio, and the store and listener must outlive the manager that holds
    // pointers to them.
    juce::File home = juce::File::createTempFile("upload-bench");
    juce::File image;
    std::shared_ptr<sim::BleRadio> radio =
        std::make_shared<sim::BleRadio>(sim::makerGattLayout(), std::chrono::milliseconds(0));
    // Installs the simulated backend before the constructor's body makes the manager, and keeps
    // the one it replaces for the destructor to put back.
    std::shared_ptr<SimpleBLE::Backends::BackendBase> previousStack =
        SimpleBLE::Backends::replace(std::make_shared<SimpleBLE::Backends::SimulatedBackend>(radio));
    KnownDevicesStore store{home.getChildFile("KnownDevices.json")};
    Listener listener;
    std::shared_ptr<sim::SimulatedUnit> usbUnit;
    std::shared_ptr<sim::SimulatedUnit> bleUnit;
    std::shared_ptr<sim::BleUnit> air;
    std::unique_ptr<kv::KalvostarDeviceManager> manager;
    std::shared_ptr<kv::KalvostarDevice> usbDevice;
    std::shared_ptr<kv::KalvostarDevice> bleDevice;

private:
    // Gives null both when the device does not show up in time and when connecting fails;
    // runUpload then skips that benchmark with an error.
    std::shared_ptr<kv::KalvostarDevice> connect(sim::SimulatedUnit& unit, int transport)
    {
        auto device = listener.waitForDevice(unit.value("mac_ble_adv").value_or(""), transport);
        if (device == nullptr)
            return nullptr;
        // Set before connecting, and needed for the uploads: their end reaches the listener
        // through it.
        device->setNotificationsListener(&listener);
        return device->connect() == kv::ReturnValue::Ok ? device : nullptr;
    }
};

Bench& bench()
{
    // Built at the first call and shared by both benchmarks, so the set-up is done once and falls
    // outside the measured times.
    static Bench instance;
    return instance;
}

void runUpload(benchmark::State& state, bool overUsb)
{
    auto& b = bench();
    auto device = overUsb ? b.usbDevice : b.bleDevice;
    if (device == nullptr)
    {
        state.SkipWithError("the simulated unit did not connect");
        return;
    }
    const auto chunk = overUsb ? kv::uploadRecords::usbChunkSize : kv::uploadRecords::bleChunkSize;
    double uploads = 0, floors = 0;
    for (auto _ : state)
    {
        const double upload = b.listener.upload(*device, b.image);
        if (upload < 0)
        {
            state.SkipWithError("the upload failed");
            return;
        }
        // Runs on the same connection right after the upload, so both figures come from like
        // conditions. It lies inside the loop but not in the reported time, which is set by hand
        // below.
        const double floor = Bench::exchangesAlone(*device, b.image, chunk);
        state.SetIterationTime(upload);
        uploads += upload;
        floors += floor;
    }
    // Uploads of 6 s and records of 3 s in total over 3 iterations give 2000 ms, 1000 ms and a
    // ratio of 2.
    const auto n = static_cast<double>(state.iterations());
    state.counters["upload_ms"] = 1000.0 * uploads / n;
    state.counters["records_alone_ms"] = 1000.0 * floors / n;
    state.counters["ratio"] = floors > 0 ? uploads / floors : 0.0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(imageSize));
}

void BM_UploadOneMegabyteOverUsb(benchmark::State& state) { runUpload(state, true); }
void BM_UploadOneMegabyteOverBle(benchmark::State& state) { runUpload(state, false); }

// UseManualTime makes the library report the times given to SetIterationTime, and the fixed count
// keeps it from choosing the number of iterations itself.
BENCHMARK(BM_UploadOneMegabyteOverUsb)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UploadOneMegabyteOverBle)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
} // namespace
