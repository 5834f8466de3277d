/*
 * Turns calls on adapters and peripherals into D-Bus calls on the daemon, and the daemon's signals
 * back into callbacks. The backend, its adapters and their peripherals share one Bus: they read
 * device state from its cache, call through it and are registered with it as watchers, so signals
 * reach them as events on the callback thread. A scan report creates the peripheral for a device
 * path; connect() has to succeed on that object before reads, writes and notifications get past
 * its link check. The end of a link is told from busEvent(), not from disconnect().
 */
#include "BlueZ/BlueZBackend.h"

#include "SimpleBLE/BackendCallbacks.h"

#include "BlueZ/BlueZBus.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <utility>

namespace SimpleBLE::Backends
{

namespace
{

using bluez::Bus;
using bluez::BusEvent;
using bluez::Cache;
using bluez::DeviceState;

using Options = std::map<std::string, sdbus::Variant>;

// Notify callbacks are filed under the lower-case UUID because notification events carry it in
// lower case: a caller's "2A37" has to find the event's "2a37".
std::string lowerCase(std::string text)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char above 0x7F can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Two facts make up the connection state. linkUp says that connect() on this object succeeded, and
// the bus cache says whether the daemon still shows a link. A device linked by another program
// therefore reads as not connected here until connect() is called.
class BlueZPeripheral : public PeripheralBase,
                        public bluez::Watcher,
                        public std::enable_shared_from_this<BlueZPeripheral>
{
public:
    BlueZPeripheral(std::shared_ptr<Bus> b, std::string devicePath) : bus(std::move(b)), path(std::move(devicePath))
    {
        // Fills `last` at once, so name and address can still be answered if the daemon drops the
        // device before the first query.
        refresh();
    }

    std::optional<std::string> identifier() override
    {
        const auto state = refresh();
        // With neither a name nor an alias the result is an empty string, not nullopt.
        return state.name.empty() ? state.alias : state.name;
    }

    std::optional<BluetoothAddress> address() override { return refresh().address; }

    std::optional<int16_t> rssi() override { return refresh().rssi; }

    // The daemon offers only devices it can try to connect to, while it knows them.
    std::optional<bool> is_connectable() override { return bus->device(path).has_value(); }

    std::optional<bool> is_connected() override { return linkUp && linkAlive(); }

    bool connect() override
    {
        // A link that is already ours succeeds without running the connected callback a second
        // time.
        if (is_connected().value_or(false))
            return true;
        // One deadline spans the call and the wait for services: with 15 s allowed and Connect
        // answered after 6 s, 9 s remain for service discovery.
        const auto deadline = std::chrono::steady_clock::now() + bus->settings.connectTimeout;
        const auto reply = bus->call(path, bluez::deviceInterface, "Connect", {}, bus->settings.connectTimeout,
                                     [this](const Cache& cache) { return cache.devices.count(path) == 0; });
        // AlreadyConnected means the link exists, whoever made it, so the method goes on to wait
        // for the services.
        if (!reply.ok() && reply.error != "org.bluez.Error.AlreadyConnected")
            return false;
        // The result is ignored because the wait also ends when the device vanishes or time runs
        // out; the state is read afresh below to tell these cases apart.
        bus->waitUntil(
            [this](const Cache& cache)
            {
                // Connected alone is not enough: the characteristics can be relied on to be
                // exported once ServicesResolved is true, and gattCall needs their paths.
                const auto it = cache.devices.find(path);
                return it == cache.devices.end() || (it->second.connected && it->second.servicesResolved);
            },
            deadline);
        const auto state = bus->device(path);
        if (!state || !state->connected || !state->servicesResolved)
        {
            // No half-made link left behind: the unit would stay silent for every other central.
            if (state)
                bus->send(path, bluez::deviceInterface, "Disconnect");
            return false;
        }
        // The characteristics' paths, should a signal have gone past us.
        bus->reload();
        // Set before the callback runs: a connected handler that reads or writes goes through
        // gattCall, which refuses while linkUp is false.
        linkUp = true;
        bus->callbacks().runAndWait([this] { callbacks.runConnected(); });
        return true;
    }

    bool disconnect() override
    {
        // Asks the daemon's view rather than linkUp, so a link made by another program is ended
        // too, and a device without a link counts as success.
        if (!linkAlive())
            return true;
        const auto reply = bus->call(path, bluez::deviceInterface, "Disconnect", {}, bus->settings.callTimeout,
                                     [this](const Cache& cache) { return cache.devices.count(path) == 0; });
        // A failed call on a device that has since vanished is no failure; the wait below then
        // succeeds at once.
        if (!reply.ok() && bus->device(path).has_value())
            return false;
        // True means the cache shows the link as ended. linkUp may still be set at that moment:
        // busEvent() clears it and runs the disconnected callback on the callback thread.
        return bus->waitUntil(
            [this](const Cache& cache)
            {
                const auto it = cache.devices.find(path);
                return it == cache.devices.end() || !it->second.connected;
            },
            std::chrono::steady_clock::now() + bus->settings.callTimeout);
    }

    std::optional<ByteArray> read(const BluetoothUUID& service, const BluetoothUUID& characteristic) override
    {
        // ReadValue requires an options dictionary, so an empty one is sent.
        const auto reply =
            gattCall(service, characteristic, "ReadValue", [](sdbus::MethodCall& call) { call << Options{}; });
        if (!reply.ok())
            return std::nullopt;
        std::vector<uint8_t> bytes;
        // Copied because extraction moves the message's read position and `reply` is const.
        auto message = *reply.message;
        message >> bytes;
        return ByteArray(bytes.begin(), bytes.end());
    }

    bool write_request(const BluetoothUUID& service, const BluetoothUUID& characteristic,
                       const ByteArray& data) override
    {
        return write(service, characteristic, data, "request");
    }

    bool write_command(const BluetoothUUID& service, const BluetoothUUID& characteristic,
                       const ByteArray& data) override
    {
        return write(service, characteristic, data, "command");
    }

    bool notify(const BluetoothUUID& service, const BluetoothUUID& characteristic,
                std::function<void(ByteArray payload)> callback) override
    {
        // Registered before StartNotify, because the first notification can arrive ahead of the
        // call's reply and would find no callback. A refused call takes the registration back.
        callbacks.setNotify(lowerCase(characteristic), std::move(callback));
        if (gattCall(service, characteristic, "StartNotify", {}).ok())
            return true;
        callbacks.removeNotify(lowerCase(characteristic));
        return false;
    }

    bool unsubscribe(const BluetoothUUID& service, const BluetoothUUID& characteristic) override
    {
        // Removed before the call, so the callback is gone even when StopNotify fails and this
        // returns false.
        callbacks.removeNotify(lowerCase(characteristic));
        return gattCall(service, characteristic, "StopNotify", {}).ok();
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

    // On the callback thread.
    void busEvent(const BusEvent& event) override
    {
        // The bus hands every event to all its watchers, so those for other devices arrive here
        // too.
        if (event.device != path)
            return;
        switch (event.kind)
        {
        // LinkChanged is also posted when a link comes up or services resolve; linkAlive() is true
        // then and nothing happens. It has to be tested first, because the exchange clears linkUp.
        case BusEvent::Kind::LinkChanged:
        case BusEvent::Kind::DeviceGone:
            // Told once per link, however the link ended.
            if (!linkAlive() && linkUp.exchange(false))
                callbacks.runDisconnected();
            break;
        case BusEvent::Kind::Notification:
            // Payloads are dropped when the link was not made by connect() on this object, or once
            // its end has been told.
            if (linkUp)
                callbacks.runNotify(event.characteristic, event.payload);
            break;
        case BusEvent::Kind::DeviceSeen:
            break;
        }
    }

private:
    // The device as the daemon last showed it; kept when the daemon forgets it.
    DeviceState refresh()
    {
        // Reading the cache takes the bus's lock, so it is done before `mutex` is taken and the
        // two are not nested here.
        const auto state = bus->device(path);
        const std::lock_guard lock(mutex);
        if (state)
            last = *state;
        return last;
    }

    bool linkAlive() const
    {
        const auto state = bus->device(path);
        return state && state->connected;
    }

    // A call on one of the device's characteristics; it ends early when the link does.
    Bus::Reply gattCall(const BluetoothUUID& service, const BluetoothUUID& characteristic, const char* method,
                        const std::function<void(sdbus::MethodCall&)>& arguments)
    {
        // Refused locally, without asking the daemon. The error names follow the daemon's own, so
        // callers see one kind of reply.
        if (!is_connected().value_or(false))
            return Bus::Reply{std::nullopt, "org.bluez.Error.NotConnected"};
        // Looked up on each call, since the daemon may export the characteristic under another
        // path after a reconnect.
        const auto target = bus->characteristicPath(path, service, characteristic);
        if (!target)
            return Bus::Reply{std::nullopt, "org.bluez.Error.DoesNotExist"};
        return bus->call(*target, bluez::characteristicInterface, method, arguments, bus->settings.callTimeout,
                         [this](const Cache& cache)
                         {
                             const auto it = cache.devices.find(path);
                             return it == cache.devices.end() || !it->second.connected;
                         });
    }

    // `type` picks the ATT operation: "request" is acknowledged by the device, "command" is a
    // write without response.
    bool write(const BluetoothUUID& service, const BluetoothUUID& characteristic, const ByteArray& data,
               const char* type)
    {
        return gattCall(service, characteristic, "WriteValue",
                        [&](sdbus::MethodCall& call) {
                            // The order is fixed by WriteValue's signature: the byte array first,
                            // then the options dictionary.
                            call << std::vector<uint8_t>(data.begin(), data.end())
                                 << Options{{"type", sdbus::Variant(std::string(type))}};
                        })
            .ok();
    }

    const std::shared_ptr<Bus> bus;
    const std::string path;
    // Set by our connect, cleared when that link ends.
    std::atomic<bool> linkUp{false};
    // Guards `last`, which callers' threads and the callback thread may refresh at the same time.
    std::mutex mutex;
    DeviceState last;
    PeripheralCallbacks callbacks;
};

// `mutex` guards the scanning flag and the peripheral map and is not held while waiting for the
// daemon. report() may take the bus's lock inside it; the reverse order does not occur, because
// the bus posts its events instead of calling watchers under its own lock.
class BlueZAdapter : public AdapterBase, public bluez::Watcher, public std::enable_shared_from_this<BlueZAdapter>
{
public:
    BlueZAdapter(std::shared_ptr<Bus> b, std::string adapterPath) : bus(std::move(b)), path(std::move(adapterPath)) {}

    ~BlueZAdapter() override
    {
        // The daemon ends a discovery whose client leaves the bus; until then it is ours to end.
        scan_stop();
    }

    bool scan_start() override
    {
        {
            // A scan already running is left as it is, so devices it has reported do not become
            // "found" again.
            const std::lock_guard lock(mutex);
            if (scanning)
                return true;
        }
        // Sent before StartDiscovery so that the scan begins limited to Low Energy. If it is
        // refused, no scan is started.
        const auto filter = bus->call(
            path, bluez::adapterInterface, "SetDiscoveryFilter",
            [](sdbus::MethodCall& call) {
                call << Options{{"Transport", sdbus::Variant(std::string("le"))}};
            },
            bus->settings.callTimeout);
        if (!filter.ok())
            return false;
        const auto started = bus->call(path, bluez::adapterInterface, "StartDiscovery", {}, bus->settings.callTimeout);
        // InProgress means a discovery is already running, which serves as well as one started
        // here.
        if (!started.ok() && started.error != "org.bluez.Error.InProgress")
            return false;
        // Reset while `scanning` is still false. report() drops everything until the flag is set,
        // so no sighting slips in ahead of the reset.
        scanCallbacks.newScan();
        {
            const std::lock_guard lock(mutex);
            scanning = true;
        }
        // Devices the daemon knew when the scan began and that are about:
        // in range lately, or linked. Later news comes as events.
        std::vector<std::string> about;
        // Iterates over a copy of the cache. A device with an RSSI of -60 and no link is taken;
        // one the daemon merely remembers, with neither RSSI nor link, is not.
        for (const auto& [device, state] : bus->snapshot().devices)
            if (state.adapter == path && (state.rssi.has_value() || state.connected))
                about.push_back(device);
        // Posted so that the scan callbacks run on the callback thread. The weak pointer lets the
        // adapter be destroyed while this is queued.
        bus->callbacks().post(
            [weak = weak_from_this(), about]
            {
                if (const auto self = weak.lock())
                    for (const auto& device : about)
                        self->report(device);
            });
        return true;
    }

    bool scan_stop() override
    {
        {
            const std::lock_guard lock(mutex);
            // Cleared before the call, so reports cease even if StopDiscovery is slow or fails. A
            // second stop finds the flag false and makes no call.
            if (!std::exchange(scanning, false))
                return true;
        }
        const auto stopped = bus->call(path, bluez::adapterInterface, "StopDiscovery", {}, bus->settings.callTimeout);
        return stopped.ok();
    }

    std::optional<bool> scan_is_active() override
    {
        const std::lock_guard lock(mutex);
        return scanning;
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

    // On the callback thread.
    void busEvent(const BusEvent& event) override
    {
        if (event.kind == BusEvent::Kind::DeviceSeen && event.adapter == path)
            report(event.device);
    }

private:
    // First sight in this scan is "found", later ones "updated".
    void report(const std::string& device)
    {
        std::shared_ptr<BlueZPeripheral> peripheral;
        bool created = false;
        {
            // Sightings queued before scan_stop() can still arrive after it; this check drops
            // them.
            const std::lock_guard lock(mutex);
            if (!scanning)
                return;
            // operator[] adds a null entry for a path not seen before, which is filled at once
            // under the same lock.
            auto& known = peripherals[device];
            if (known == nullptr)
            {
                known = std::make_shared<BlueZPeripheral>(bus, device);
                created = true;
            }
            peripheral = known;
        }
        // From here on the lock is released: a scan callback may call scan_stop(), which takes the
        // same non-recursive mutex. The peripheral is watching before the program first sees it,
        // so no link event is missed.
        if (created)
            bus->watch(peripheral);
        scanCallbacks.report(device, peripheral);
    }

    const std::shared_ptr<Bus> bus;
    const std::string path;
    std::mutex mutex;
    bool scanning = false;
    ScanCallbacks scanCallbacks;
    // Kept for the adapter's life, so every report hands out the same peripheral.
    std::map<std::string, std::shared_ptr<BlueZPeripheral>> peripherals;
};

// Null stands for "no bus", which the backend's methods test for before use.
std::shared_ptr<Bus> openBus(const BlueZSettings& settings)
{
    try
    {
        auto bus = std::make_shared<Bus>(settings);
        // Fills the cache ahead of the first query. Failure is ignored: the bus may be reachable
        // while the daemon is not running, and later queries reload again.
        bus->reload();
        return bus;
    }
    catch (const sdbus::Error&)
    {
        return nullptr;
    }
}

} // namespace

// The pointer is const, so a bus that could not be opened now is not tried again during this
// backend's life.
BlueZBackend::BlueZBackend(BlueZSettings settings) : bus(openBus(settings)) {}

BlueZBackend::~BlueZBackend()
{
    // Scans are stopped while the bus still accepts calls; after shutdown() StopDiscovery would be
    // refused without being sent.
    const std::lock_guard lock(mutex);
    for (const auto& [path, adapter] : adapters)
        adapter->scan_stop();
    // Peripherals the program still holds keep the bus; they hear nothing more.
    if (bus != nullptr)
        bus->shutdown();
    adapters.clear();
}

bool BlueZBackend::bluetooth_enabled()
{
    if (bus == nullptr)
        return false;
    // An empty cache may just mean that the daemon started after this backend, so it is asked once
    // more before answering.
    if (bus->snapshot().adapters.empty())
        bus->reload();
    const auto known = bus->snapshot().adapters;
    return std::any_of(known.begin(), known.end(), [](const auto& adapter) { return adapter.second.powered; });
}

std::optional<std::vector<std::shared_ptr<AdapterBase>>> BlueZBackend::get_adapters()
{
    std::vector<std::shared_ptr<AdapterBase>> present;
    if (bus == nullptr)
        return present;
    if (bus->snapshot().adapters.empty())
        bus->reload();
    const std::lock_guard lock(mutex);
    for (const auto& [adapterPath, state] : bus->snapshot().adapters)
    {
        // The init-capture is needed because C++17 does not allow a structured binding to be
        // captured by name.
        auto it = std::find_if(adapters.begin(), adapters.end(),
                               [&path = adapterPath](const auto& entry) { return entry.first == path; });
        if (it == adapters.end())
        {
            // Watched before it is handed out, so sightings reach it from its first scan on.
            auto adapter = std::make_shared<BlueZAdapter>(bus, adapterPath);
            bus->watch(adapter);
            it = adapters.emplace(adapters.end(), adapterPath, adapter);
        }
        // An adapter the daemon no longer exports stays in `adapters` but is left out of the
        // result; should its path return, the caller gets the same object again.
        present.push_back(it->second);
    }
    return present;
}

void BlueZBackend::flush()
{
    if (bus == nullptr)
        return;
    // The daemon's answer comes after every signal it sent before it, and the
    // event thread has handled them all when the answer is in.
    bus->call("/", "org.freedesktop.DBus.Peer", "Ping", {}, bus->settings.callTimeout);
    // The signals handled so far have become work posted to the callback thread; this waits for
    // that work.
    bus->callbacks().drain();
}

bool bluezOnSystemBus(std::chrono::milliseconds timeout)
{
    try
    {
        auto connection = sdbus::createSystemBusConnection();
        auto proxy = sdbus::createProxy(*connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
        bool owned = false;
        // Asks the bus itself, so the question does not start the Bluetooth daemon. The call is
        // synchronous and needs no event loop on this short-lived connection.
        proxy->callMethod("NameHasOwner")
            .onInterface("org.freedesktop.DBus")
            .withTimeout(std::chrono::duration_cast<std::chrono::microseconds>(timeout))
            .withArguments(std::string(bluez::daemonName))
            .storeResultsTo(owned);
        return owned;
    }
    catch (const sdbus::Error&)
    {
        return false;
    }
}

} // namespace SimpleBLE::Backends
