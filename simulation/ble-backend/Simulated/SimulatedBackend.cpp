/*
 * Implements the SimpleBLE backend, adapter and peripheral interfaces on top of a simulated radio,
 * without Bluetooth hardware. The backend owns a share of the radio and hands out adapters, which
 * hold it only weakly. While an adapter scans, the radio's advertisements create or refresh
 * peripherals, which are then reported to the scan callbacks. A peripheral looks up its unit at
 * the radio when it connects and passes later GATT calls to that unit. Radio callbacks arrive on
 * other threads, so shared state is guarded by mutexes, which are released before calls into the
 * radio, a unit or user callbacks.
 */
#include "Simulated/SimulatedBackend.h"

#include "SimpleBLE/BackendCallbacks.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>

namespace SimpleBLE::Backends
{

namespace
{

using norvik::sim::BleAdvertisement;
using norvik::sim::BleRadio;
using norvik::sim::BleUnit;

// One remote unit as this adapter knows it: what it last advertised, and the
// link made through the radio.
class SimulatedPeripheral : public PeripheralBase,
                            public norvik::sim::BleCentral,
                            public std::enable_shared_from_this<SimulatedPeripheral>
{
public:
    SimulatedPeripheral(std::weak_ptr<BleRadio> r, const BleAdvertisement& advertisement)
        : radio(std::move(r)), unitAddress(advertisement.address), seen(advertisement)
    {
    }

    // Called by the adapter with its own mutex held, so the lock order is adapter first, then
    // peripheral. Code in this class must not call into the adapter while holding its mutex.
    void advertised(const BleAdvertisement& advertisement)
    {
        const std::lock_guard lock(mutex);
        seen = advertisement;
    }

    std::optional<std::string> identifier() override
    {
        const std::lock_guard lock(mutex);
        return seen.name;
    }

    // Needs no lock: the address is fixed at construction, unlike the advertised data.
    std::optional<BluetoothAddress> address() override { return unitAddress; }

    std::optional<int16_t> rssi() override
    {
        const std::lock_guard lock(mutex);
        return seen.rssi;
    }

    std::optional<bool> is_connectable() override
    {
        const std::lock_guard lock(mutex);
        return seen.connectable;
    }

    std::optional<bool> is_connected() override
    {
        // The pointer is copied under the lock and the unit is asked without it. Having a unit is
        // not enough, since the link pointer stays set after a disconnect.
        const auto unit = linkedUnit();
        return unit != nullptr && unit->isLinkedTo(*this);
    }

    bool connect() override
    {
        // Fails when the radio is already gone or has no unit at this address; an earlier link
        // pointer then stays as it was.
        const auto air = radio.lock();
        const auto unit = air != nullptr ? air->unitAt(unitAddress) : nullptr;
        if (unit == nullptr)
            return false;
        {
            const std::lock_guard lock(mutex);
            // Stored before connecting, so that a linkUp() callback which reads or subscribes at
            // once already finds the unit.
            link = unit;
        }
        // Made after the mutex is released, as callbacks may come back into this object.
        // shared_from_this() needs a shared owner, which the adapter's map provides.
        return unit->connect(shared_from_this());
    }

    bool disconnect() override
    {
        const auto unit = linkedUnit();
        // Without an earlier connect() there is nothing to undo, and that counts as success.
        return unit == nullptr || unit->disconnect(*this);
    }

    std::optional<ByteArray> read(const BluetoothUUID& service, const BluetoothUUID& characteristic) override
    {
        return connectedUnit()->read(*this, service, characteristic);
    }

    bool write_request(const BluetoothUUID& service, const BluetoothUUID& characteristic,
                       const ByteArray& data) override
    {
        // The last argument is what separates a write request from a write command, which passes
        // false.
        return connectedUnit()->write(*this, service, characteristic, data, true);
    }

    bool write_command(const BluetoothUUID& service, const BluetoothUUID& characteristic,
                       const ByteArray& data) override
    {
        return connectedUnit()->write(*this, service, characteristic, data, false);
    }

    bool notify(const BluetoothUUID& service, const BluetoothUUID& characteristic,
                std::function<void(ByteArray payload)> callback) override
    {
        // Checked first, so a missing link throws before the callback is stored.
        const auto unit = connectedUnit();
        // Set before subscribing; a value that arrives during subscribe() would otherwise find no
        // callback.
        callbacks.setNotify(characteristic, std::move(callback));
        return unit->subscribe(*this, service, characteristic);
    }

    bool unsubscribe(const BluetoothUUID& service, const BluetoothUUID& characteristic) override
    {
        // Removed before the link is checked, so the callback is gone even when the next line
        // throws.
        callbacks.removeNotify(characteristic);
        return connectedUnit()->unsubscribe(*this, service, characteristic);
    }

    bool set_callback_on_connected(std::function<void()> callback) override
    {
        callbacks.setConnected(std::move(callback));
        return true;
    }

    bool set_callback_on_disconnected(std::function<void()> callback) override
    {
        callbacks.setDisconnected(std::move(callback));
        return true;
    }

    // The radio's side, on its link thread.
    void linkUp() override { callbacks.runConnected(); }
    void linkDown() override { callbacks.runDisconnected(); }

    void notified(const std::string& characteristic, const std::string& payload) override
    {
        // Callbacks are found by characteristic alone; the service is not part of the key.
        callbacks.runNotify(characteristic, payload);
    }

private:
    std::shared_ptr<BleUnit> linkedUnit()
    {
        const std::lock_guard lock(mutex);
        return link;
    }

    // Like a real stack, a GATT call without a link is an error.
    std::shared_ptr<BleUnit> connectedUnit()
    {
        auto unit = linkedUnit();
        // Both checks are needed: the pointer is null before the first connect() and still set
        // after the link is lost.
        if (unit == nullptr || !unit->isLinkedTo(*this))
            throw std::runtime_error("peripheral not connected");
        return unit;
    }

    // Weak: the radio goes when its owner lets it go, whoever still holds a peripheral.
    const std::weak_ptr<BleRadio> radio;
    const BluetoothAddress unitAddress;
    // Guards the last advertisement and the link pointer.
    std::mutex mutex;
    BleAdvertisement seen;
    // Replaced on connect() and not cleared on disconnect(), so it keeps the unit alive but says
    // nothing about the link's state.
    std::shared_ptr<BleUnit> link;
    PeripheralCallbacks callbacks;
};

class SimulatedAdapter : public AdapterBase, public std::enable_shared_from_this<SimulatedAdapter>
{
public:
    explicit SimulatedAdapter(std::weak_ptr<BleRadio> r) : radio(std::move(r)) {}

    // Ends a running scan at the radio. By now the weak pointer in the scan callback can no longer
    // be locked, so late advertisements are dropped.
    ~SimulatedAdapter() override { scan_stop(); }

    bool scan_start() override
    {
        {
            const std::lock_guard lock(mutex);
            // A second start keeps the running scan and reports success.
            if (scan)
                return true;
        }
        const auto air = radio.lock();
        if (air == nullptr)
            return false;
        // The callback holds the adapter weakly, so a running scan does not keep it alive. The
        // mutex is not held here, since advertised() takes it on the radio's thread.
        const auto started = air->startScan(
            [weak = weak_from_this()](const BleAdvertisement& advertisement)
            {
                if (const auto self = weak.lock())
                    self->advertised(advertisement);
            });
        if (!started)
            return false;
        // Comes before the scan id is set. Until then advertised() ignores what arrives, so no
        // report can slip in ahead of this reset.
        scanCallbacks.newScan();
        const std::lock_guard lock(mutex);
        scan = started;
        return true;
    }

    bool scan_stop() override
    {
        // Takes the id under the mutex but stops the radio without it, so an advertisement waiting
        // for that mutex is not blocked by the stop.
        const auto stopped = stopScanning();
        if (const auto air = radio.lock(); air != nullptr && stopped)
            air->stopScan(*stopped);
        // Stopping counts as success even when no scan was running or the radio is gone.
        return true;
    }

    std::optional<bool> scan_is_active() override
    {
        const std::lock_guard lock(mutex);
        return scan.has_value();
    }

    bool set_callback_on_scan_found(ScanCallback callback) override
    {
        scanCallbacks.setFound(std::move(callback));
        return true;
    }

    bool set_callback_on_scan_updated(ScanCallback callback) override
    {
        scanCallbacks.setUpdated(std::move(callback));
        return true;
    }

private:
    std::optional<uint64_t> stopScanning()
    {
        const std::lock_guard lock(mutex);
        // Reads and clears the id in one step, so of two callers at the same time only one gets it
        // and stops the scan.
        return std::exchange(scan, std::nullopt);
    }

    // On the radio's scan thread: first sight in this scan is "found", later ones "updated".
    void advertised(const BleAdvertisement& advertisement)
    {
        std::shared_ptr<SimulatedPeripheral> peripheral;
        {
            const std::lock_guard lock(mutex);
            // Drops what arrives before scan_start() has stored the id or after the scan was
            // stopped.
            if (!scan)
                return;
            // The map creates a null entry for a new address, which the next lines fill. A known
            // unit keeps its object and only has its advertised data renewed.
            auto& known = peripherals[advertisement.address];
            if (known == nullptr)
                known = std::make_shared<SimulatedPeripheral>(radio, advertisement);
            else
                known->advertised(advertisement);
            peripheral = known;
        }
        // Reported after the lock is released, so a scan callback may call scan_stop() without
        // blocking on this mutex.
        scanCallbacks.report(advertisement.address, peripheral);
    }

    const std::weak_ptr<BleRadio> radio;
    // Guards the scan id and the map of peripherals.
    std::mutex mutex;
    // The id the radio gave for the running scan, empty when there is none.
    std::optional<uint64_t> scan;
    ScanCallbacks scanCallbacks;
    // Kept for the adapter's life, so every report hands out the same peripheral.
    std::map<BluetoothAddress, std::shared_ptr<SimulatedPeripheral>> peripherals;
};

} // namespace

SimulatedBackend::SimulatedBackend(std::shared_ptr<norvik::sim::BleRadio> radio) : air(std::move(radio)) {}

SimulatedBackend::~SimulatedBackend() = default;

bool SimulatedBackend::bluetooth_enabled() { return air->bluetoothEnabled(); }

std::optional<std::vector<std::shared_ptr<AdapterBase>>> SimulatedBackend::get_adapters()
{
    const std::lock_guard lock(mutex);
    // A negative count from the radio is treated as zero, as the cast would turn it into a huge
    // number.
    const auto count = static_cast<std::size_t>(std::max(air->adapterCount(), 0));
    // Adapters are only added, so repeated calls return the same objects.
    while (adapters.size() < count)
        adapters.push_back(std::make_shared<SimulatedAdapter>(air));
    // Returns the first ones up to the current count. If the radio goes from two adapters to one
    // and back, the second is hidden for a while and then returned again with its peripherals.
    return std::vector<std::shared_ptr<AdapterBase>>(adapters.begin(), adapters.begin() + static_cast<long>(count));
}

} // namespace SimpleBLE::Backends
