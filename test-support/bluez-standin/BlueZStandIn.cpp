/*
 * Plays the BlueZ daemon on a D-Bus bus, turning adapter, device and GATT calls into operations on
 * a simulated radio. Calls from the event loop and callbacks from the radio are posted to one
 * worker, which owns the scan and the exported objects without a lock. Property getters run
 * outside that order, so they read a second copy of the state (powered, scanning, devices,
 * characteristics) under the mutex. A change therefore goes into the copy first, the lock is
 * released, and then the signal is emitted. Tests steer it through requested failures and withheld
 * replies.
 */
#include "bluez-standin/BlueZStandIn.h"

#include <algorithm>
#include <cstdio>

namespace norvik::testing
{

namespace
{
constexpr const char* adapterInterface = "org.bluez.Adapter1";
constexpr const char* deviceInterface = "org.bluez.Device1";
constexpr const char* serviceInterface = "org.bluez.GattService1";
constexpr const char* characteristicInterface = "org.bluez.GattCharacteristic1";

using Options = std::map<std::string, sdbus::Variant>;

// Thrown from a method body, this becomes the D-Bus error reply in serve.
sdbus::Error failed(const std::string& message) { return sdbus::Error("org.bluez.Error.Failed", message); }
} // namespace

// The daemon's end of one device's link, told by the radio on its link thread.
class BlueZStandIn::Central : public sim::BleCentral
{
public:
    Central(BlueZStandIn& s, std::string a) : standIn(s), address(std::move(a)), worker(s.worker) {}

    // Nothing to do here: connect() exports the services itself once the unit has accepted the
    // central.
    void linkUp() override {}

    // The central may be gone when the task runs: it is compared, never used.
    void linkDown() override
    {
        worker->post([&s = standIn, a = address, me = this] { s.linkGone(a, me); });
    }

    void notified(const std::string& characteristic, const std::string& payload) override
    {
        // Both strings are copied into the task, since the references end with this callback.
        worker->post([&s = standIn, a = address, characteristic, payload] { s.notified(a, characteristic, payload); });
    }

private:
    // The worker runs nothing once the stand-in is going, so it is alive in every task.
    BlueZStandIn& standIn;
    const std::string address;
    const std::shared_ptr<sim::BleDispatcher> worker;
};

BlueZStandIn::BlueZStandIn(const std::string& busAddress, std::shared_ptr<sim::BleRadio> r)
    : radio(std::move(r)), worker(std::make_shared<sim::BleDispatcher>("BlueZ stand-in")),
      connection(sdbus::createSessionBusConnectionWithAddress(busAddress))
{
    // The adapter is exported before the name is claimed, so a client that waits for org.bluez to
    // appear finds the adapter already behind it.
    worker->postAndWait([this] { exportAdapter(); });
    connection->requestName("org.bluez");
    // enterEventLoop blocks until leaveEventLoop is called, so it needs a thread of its own.
    // Incoming calls and property reads are dispatched there.
    eventThread = std::make_unique<norvik::WorkerThread>("BlueZ stand-in bus", [this](norvik::WorkerThread&)
                                                         { connection->enterEventLoop(); });
    eventThread->start();
}

BlueZStandIn::~BlueZStandIn()
{
    // The scan and the links belong to the worker, so they are ended there, and the wait keeps
    // teardown from overtaking it.
    worker->postAndWait(
        [this]
        {
            if (scan)
                radio->stopScan(*scan);
            scan.reset();
            for (auto& [address, device] : objects)
                if (device.central != nullptr)
                    if (const auto unit = radio->unitAt(address))
                        unit->disconnect(*device.central);
        });
    // The radio tells no central of ours from here on, and no task runs.
    radio->flush();
    // The worker goes first because its tasks use the objects and the connection. The event loop
    // is left next, and only after its thread has ended are the objects destroyed, since their
    // getters and handlers capture this.
    worker->stop();
    eventThread->signalStop();
    connection->leaveEventLoop();
    eventThread->stop();
    objects.clear();
    adapter.reset();
    root.reset();
    // Withheld calls are dropped without a reply. They are swapped out under the lock but released
    // after it, while the connection still exists.
    std::vector<sdbus::MethodCall> unanswered;
    {
        const std::lock_guard lock(mutex);
        unanswered.swap(withheld);
    }
}

std::string BlueZStandIn::devicePath(const std::string& address)
{
    // D-Bus object paths allow only letters, digits and underscores between slashes, so the colons
    // must go: AA:BB:CC:00:11:22 ends in /dev_AA_BB_CC_00_11_22.
    std::string path = std::string(adapterPath) + "/dev_" + address;
    std::replace(path.begin(), path.end(), ':', '_');
    return path;
}

//==============================================================================
void BlueZStandIn::addMethod(sdbus::IObject& object, const char* interface, const char* name, const char* in,
                             const char* out, Body body)
{
    // The bus thread only hands the call over. The body runs later on the worker, so it may use
    // scan and objects without a lock, and a slow radio operation does not hold up property reads.
    object.registerMethod(interface, name, in, out,
                          [this, method = std::string(name), body = std::move(body)](sdbus::MethodCall call)
                          { worker->post([this, call, method, body]() mutable { serve(call, method, body); }); });
}

// Logs the call, then fails it, withholds it or runs its body. A body sends its own reply as its
// last step, so an sdbus::Error thrown earlier, by bad arguments too, leads to a single error
// reply.
void BlueZStandIn::serve(sdbus::MethodCall& call, const std::string& method, const Body& body)
{
    // Nothing of the bus library under our lock: its property getters take ours under its own.
    std::optional<std::string> error;
    const std::string path = call.getPath();
    {
        const std::lock_guard lock(mutex);
        callLog.push_back(method + " " + path);
        // A requested failure wins over a withhold. With failNext for one Connect and one
        // withholdNext for Connect, the first Connect fails, the second is withheld and the third
        // runs. Methods nobody asked about get a zero count here and pass through.
        if (auto& count = failures[method]; count > 0)
        {
            --count;
            error = failureErrors[method];
        }
        else if (auto& held = withholds[method]; held > 0)
        {
            --held;
            // The call is kept but not answered, so the client waits until its own timeout. It is
            // already in the log at this point.
            withheld.push_back(std::move(call));
            changed.notify_all();
            return;
        }
    }
    try
    {
        if (error)
            throw sdbus::Error(*error, "failed on request");
        body(call);
    }
    catch (const sdbus::Error& e)
    {
        call.createErrorReply(e).send();
    }
}

void BlueZStandIn::exportAdapter()
{
    // The object manager at the root covers every path below it. Clients use it to list the
    // objects and to hear of added and removed interfaces.
    root = sdbus::createObject(*connection, "/");
    root->addObjectManager();
    root->finishRegistration();

    adapter = sdbus::createObject(*connection, adapterPath);
    adapter->registerProperty("Address")
        .onInterface(adapterInterface)
        .withGetter([] { return std::string("00:1A:7D:DA:71:13"); });
    adapter->registerProperty("Powered")
        .onInterface(adapterInterface)
        .withGetter(
            [this]
            {
                const std::lock_guard lock(mutex);
                return powered;
            });
    // Serves the scanning flag and not scan itself, which belongs to the worker and may be
    // changing while a client reads the property.
    adapter->registerProperty("Discovering")
        .onInterface(adapterInterface)
        .withGetter(
            [this]
            {
                const std::lock_guard lock(mutex);
                return scanning;
            });
    // The filter is only recorded for discoveryTransport(); the scan does not use it. A filter
    // without Transport stores an empty string, so it replaces what an earlier call asked for.
    addMethod(*adapter, adapterInterface, "SetDiscoveryFilter", "a{sv}", "",
              [this](sdbus::MethodCall& call)
              {
                  Options filter;
                  call >> filter;
                  const auto it = filter.find("Transport");
                  const auto asked = it != filter.end() ? it->second.get<std::string>() : std::string();
                  {
                      const std::lock_guard lock(mutex);
                      transport = asked;
                  }
                  call.createReply().send();
              });
    addMethod(*adapter, adapterInterface, "StartDiscovery", "", "",
              [this](sdbus::MethodCall& call)
              {
                  // There is one scan for all clients, so a second start is refused until
                  // StopDiscovery has cleared it.
                  if (scan)
                      throw sdbus::Error("org.bluez.Error.InProgress", "Operation already in progress");
                  // The callback only posts a copy of the advertisement, because exporting and
                  // updating devices is the worker's job.
                  scan = radio->startScan([this](const sim::BleAdvertisement& advertisement)
                                          { worker->post([this, advertisement] { advertised(advertisement); }); });
                  // scan stays empty after a failed start, so the next StartDiscovery may try
                  // again.
                  if (!scan)
                      throw failed("discovery could not start");
                  {
                      const std::lock_guard lock(mutex);
                      scanning = true;
                  }
                  // The signal carries the value its getter returns, and that getter takes the
                  // mutex. So the flag must be set before this line and the lock released, or the
                  // signal would be stale or deadlock.
                  adapter->emitPropertiesChangedSignal(adapterInterface, {"Discovering"});
                  call.createReply().send();
              });
    addMethod(*adapter, adapterInterface, "StopDiscovery", "", "",
              [this](sdbus::MethodCall& call)
              {
                  // Stopping without a running scan is an error reply, and neither the flag nor
                  // the signal is touched.
                  if (!scan)
                      throw failed("No discovery started");
                  radio->stopScan(*scan);
                  scan.reset();
                  {
                      const std::lock_guard lock(mutex);
                      scanning = false;
                  }
                  adapter->emitPropertiesChangedSignal(adapterInterface, {"Discovering"});
                  call.createReply().send();
              });
    adapter->finishRegistration();
}

void BlueZStandIn::advertised(const sim::BleAdvertisement& advertisement)
{
    // Advertisements posted before StopDiscovery may still be queued behind it. They are dropped,
    // so no device appears after the scan has ended.
    if (!scan)
        return;
    // On first sight the device is exported, and its values travel with the added interface, so no
    // separate change signal follows.
    const auto it = objects.find(advertisement.address);
    if (it == objects.end() || it->second.device == nullptr)
    {
        exportDevice(advertisement);
        return;
    }
    // RSSI is named even when its value is the same, while Name and Alias join only on a new name.
    // An advertisement with a known name gives {RSSI}, one with a changed name gives {RSSI, Name,
    // Alias}.
    std::vector<std::string> names{"RSSI"};
    {
        const std::lock_guard lock(mutex);
        auto& device = devices[advertisement.address];
        if (device.name != advertisement.name)
        {
            device.name = advertisement.name;
            names.insert(names.end(), {"Name", "Alias"});
        }
        // An advertisement without a signal strength is shown as 0.
        device.rssi = advertisement.rssi.value_or(0);
    }
    // Every advertisement is told, so a test sees each one reach the backend.
    it->second.device->emitPropertiesChangedSignal(deviceInterface, names);
}

// Puts a device seen in a scan on the bus, with both link flags false. The properties are stored
// before the object exists, because announcing it already reads them through the getters.
void BlueZStandIn::exportDevice(const sim::BleAdvertisement& advertisement)
{
    const std::string address = advertisement.address;
    {
        const std::lock_guard lock(mutex);
        devices[address] = DeviceProperties{address, advertisement.name, advertisement.rssi.value_or(0), false, false};
    }
    auto object = sdbus::createObject(*connection, devicePath(address));
    // Wraps a field reader into a getter that looks the device up afresh on every read. It
    // captures the address and no pointer, so an entry that has been erased yields default values.
    const auto property = [this, address](auto read)
    {
        return [this, address, read]
        {
            const std::lock_guard lock(mutex);
            const auto it = devices.find(address);
            return read(it != devices.end() ? it->second : DeviceProperties{});
        };
    };
    object->registerProperty("Address")
        .onInterface(deviceInterface)
        .withGetter(property([](const DeviceProperties& d) { return d.address; }));
    object->registerProperty("Name")
        .onInterface(deviceInterface)
        .withGetter(property([](const DeviceProperties& d) { return d.name; }));
    // Alias follows the advertised name; no separate alias is kept.
    object->registerProperty("Alias")
        .onInterface(deviceInterface)
        .withGetter(property([](const DeviceProperties& d) { return d.name; }));
    object->registerProperty("RSSI")
        .onInterface(deviceInterface)
        .withGetter(property([](const DeviceProperties& d) { return d.rssi; }));
    object->registerProperty("Connected")
        .onInterface(deviceInterface)
        .withGetter(property([](const DeviceProperties& d) { return d.connected; }));
    object->registerProperty("ServicesResolved")
        .onInterface(deviceInterface)
        .withGetter(property([](const DeviceProperties& d) { return d.servicesResolved; }));
    object->registerProperty("Paired").onInterface(deviceInterface).withGetter([] { return false; });
    object->registerProperty("Adapter")
        .onInterface(deviceInterface)
        .withGetter([] { return sdbus::ObjectPath(adapterPath); });
    addMethod(*object, deviceInterface, "Connect", "", "",
              [this, address](sdbus::MethodCall& call) { connect(call, address); });
    addMethod(*object, deviceInterface, "Disconnect", "", "",
              [this, address](sdbus::MethodCall& call) { disconnect(call, address); });
    object->finishRegistration();
    object->emitInterfacesAddedSignal();
    // Stored after the announcement without a gap for clients: a Connect sent in answer to it is
    // served by the worker, which is still busy with this task.
    objects[address].device = std::move(object);
}

// Exports the radio's one service and its three characteristics for a device that has just linked.
// The service goes first into gatt, which unexportGatt relies on when it walks the list backwards.
void BlueZStandIn::exportGatt(const std::string& address)
{
    auto& device = objects[address];
    const auto& layout = radio->gattLayout();
    const std::string servicePath = devicePath(address) + "/service0010";
    auto service = sdbus::createObject(*connection, servicePath);
    service->registerProperty("UUID")
        .onInterface(serviceInterface)
        .withGetter([uuid = layout.service] { return uuid; });
    service->registerProperty("Device")
        .onInterface(serviceInterface)
        .withGetter([path = devicePath(address)] { return sdbus::ObjectPath(path); });
    service->registerProperty("Primary").onInterface(serviceInterface).withGetter([] { return true; });
    service->finishRegistration();
    service->emitInterfacesAddedSignal();
    device.gatt.push_back(std::move(service));

    // Handles go up in steps of two, so the request, value and notify characteristics end in
    // /char0011, /char0013 and /char0015. The paths are the same on each connection.
    int handle = 0x11;
    for (const auto& uuid : {layout.request, layout.value, layout.notify})
    {
        char name[16];
        std::snprintf(name, sizeof(name), "/char%04x", handle);
        handle += 2;
        device.gatt.push_back(exportCharacteristic(address, servicePath, servicePath + name, uuid));
    }
}

// Builds one characteristic and returns it for the caller to keep in the device's gatt list. Its
// handlers look up the link on each call, so they hold no unit or central of their own.
std::unique_ptr<sdbus::IObject> BlueZStandIn::exportCharacteristic(const std::string& address,
                                                                   const std::string& servicePath,
                                                                   const std::string& path, const std::string& uuid)
{
    {
        const std::lock_guard lock(mutex);
        // Overwrites whatever the path held, so a new connection starts with an empty value and
        // Notifying false.
        characteristics[path] = CharacteristicProperties{uuid, servicePath, {}, false};
    }
    auto object = sdbus::createObject(*connection, path);
    // Same pattern as the device getters, but keyed by object path, since every device has
    // characteristics with the same UUIDs.
    const auto read = [this, path](auto field)
    {
        return [this, path, field]
        {
            const std::lock_guard lock(mutex);
            const auto it = characteristics.find(path);
            return field(it != characteristics.end() ? it->second : CharacteristicProperties{});
        };
    };
    object->registerProperty("UUID")
        .onInterface(characteristicInterface)
        .withGetter(read([](const CharacteristicProperties& c) { return c.uuid; }));
    object->registerProperty("Service")
        .onInterface(characteristicInterface)
        .withGetter(read([](const CharacteristicProperties& c) { return sdbus::ObjectPath(c.servicePath); }));
    object->registerProperty("Value")
        .onInterface(characteristicInterface)
        .withGetter(read([](const CharacteristicProperties& c)
                         { return std::vector<uint8_t>(c.value.begin(), c.value.end()); }));
    object->registerProperty("Notifying")
        .onInterface(characteristicInterface)
        .withGetter(read([](const CharacteristicProperties& c) { return c.notifying; }));
    const auto serviceUuid = radio->gattLayout().service;
    // The options are accepted in the signature but not decoded, so the reply is the whole value.
    // The Value property is not updated by a read.
    addMethod(*object, characteristicInterface, "ReadValue", "a{sv}", "ay",
              [this, address, serviceUuid, uuid](sdbus::MethodCall& call)
              {
                  const Central* central = nullptr;
                  const auto unit = linkedUnit(address, &central);
                  const auto value = unit->read(*central, serviceUuid, uuid);
                  if (!value)
                      throw failed("read refused");
                  auto reply = call.createReply();
                  reply << std::vector<uint8_t>(value->begin(), value->end());
                  reply.send();
              });
    addMethod(
        *object, characteristicInterface, "WriteValue", "aya{sv}", "",
        [this, address, serviceUuid, uuid](sdbus::MethodCall& call)
        {
            std::vector<uint8_t> bytes;
            Options options;
            call >> bytes >> options;
            // A missing type counts as "request". Only "command" makes the last argument of write
            // false; any other type passes true.
            const auto type = options.count("type") != 0 ? options["type"].get<std::string>() : "request";
            const Central* central = nullptr;
            const auto unit = linkedUnit(address, &central);
            if (!unit->write(*central, serviceUuid, uuid, std::string(bytes.begin(), bytes.end()), type != "command"))
                throw failed("write refused");
            call.createReply().send();
        });
    for (const bool start : {true, false})
        addMethod(*object, characteristicInterface, start ? "StartNotify" : "StopNotify", "", "",
                  [this, address, serviceUuid, uuid, path, start, raw = object.get()](sdbus::MethodCall& call)
                  {
                      // linkedUnit throws when there is no link, and a refusal by the unit throws
                      // below, so Notifying changes only after the unit has agreed.
                      const Central* central = nullptr;
                      const auto unit = linkedUnit(address, &central);
                      if (!(start ? unit->subscribe(*central, serviceUuid, uuid)
                                  : unit->unsubscribe(*central, serviceUuid, uuid)))
                          throw sdbus::Error("org.bluez.Error.NotSupported", "no notifications");
                      {
                          const std::lock_guard lock(mutex);
                          characteristics[path].notifying = start;
                      }
                      raw->emitPropertiesChangedSignal(characteristicInterface, {"Notifying"});
                      call.createReply().send();
                  });
    object->finishRegistration();
    object->emitInterfacesAddedSignal();
    return object;
}

void BlueZStandIn::unexportGatt(const std::string& address, DeviceObjects& device)
{
    // The characteristics go before their service.
    for (auto it = device.gatt.rbegin(); it != device.gatt.rend(); ++it)
        (*it)->emitInterfacesRemovedSignal();
    // The objects are destroyed before the mutex is taken, so the bus library does no work under
    // it. Only then do the properties behind their getters go.
    device.gatt.clear();
    const std::lock_guard lock(mutex);
    // rfind from position 0 is a prefix test. The loop erases every characteristic path below this
    // device's path and leaves those of other devices alone.
    for (auto it = characteristics.begin(); it != characteristics.end();)
        it = it->first.rfind(devicePath(address) + "/", 0) == 0 ? characteristics.erase(it) : std::next(it);
}

// Returns the unit only if the device holds a central and the radio confirms that link; otherwise
// it throws NotConnected. Asking the radio matters when a link has dropped but its linkGone task
// is still queued. The central handed out is owned by objects, so it is for use within the current
// task.
std::shared_ptr<sim::BleUnit> BlueZStandIn::linkedUnit(const std::string& address, const Central** central)
{
    const auto it = objects.find(address);
    const auto unit = radio->unitAt(address);
    if (it == objects.end() || it->second.central == nullptr || unit == nullptr ||
        !unit->isLinkedTo(*it->second.central))
        throw sdbus::Error("org.bluez.Error.NotConnected", "Not connected");
    if (central != nullptr)
        *central = it->second.central.get();
    return unit;
}

// Moves Connected and ServicesResolved together in the stored copy, then signals them. A client
// reading properties between the two connect signals therefore already sees both as true.
void BlueZStandIn::setDeviceFlags(const std::string& address, bool connected)
{
    {
        const std::lock_guard lock(mutex);
        if (const auto it = devices.find(address); it != devices.end())
            it->second.connected = it->second.servicesResolved = connected;
    }
    if (const auto it = objects.find(address); it != objects.end() && it->second.device != nullptr)
    {
        // As the daemon does: the link first, the services after it; both go together.
        if (connected)
        {
            it->second.device->emitPropertiesChangedSignal(deviceInterface, {"Connected"});
            it->second.device->emitPropertiesChangedSignal(deviceInterface, {"ServicesResolved"});
        }
        else
            it->second.device->emitPropertiesChangedSignal(deviceInterface, {"ServicesResolved", "Connected"});
    }
}

void BlueZStandIn::connect(sdbus::MethodCall& call, const std::string& address)
{
    // A call that came just before its device was removed.
    const auto found = objects.find(address);
    if (found == objects.end())
        throw sdbus::Error("org.freedesktop.DBus.Error.UnknownObject", "Unknown object");
    auto& device = found->second;
    const auto unit = radio->unitAt(address);
    // Connect on a live link succeeds at once, without a second central or a second set of GATT
    // objects.
    if (device.central != nullptr && unit != nullptr && unit->isLinkedTo(*device.central))
    {
        call.createReply().send();
        return;
    }
    auto central = std::make_shared<Central>(*this, address);
    // On refusal the new central is dropped, and the device keeps its previous state.
    if (unit == nullptr || !unit->connect(central))
        throw sdbus::Error("org.bluez.Error.Failed", "le-connection-abort-by-local");
    device.central = central;
    // The characteristics must be on the bus before ServicesResolved is signalled, because clients
    // take that as the cue to look for them.
    exportGatt(address);
    setDeviceFlags(address, true);
    call.createReply().send();
}

// Succeeds without doing anything when the device has no link. If the unit refuses to disconnect,
// the error leaves the GATT objects and flags as they were.
void BlueZStandIn::disconnect(sdbus::MethodCall& call, const std::string& address)
{
    const auto it = objects.find(address);
    if (it != objects.end() && it->second.central != nullptr)
    {
        if (const auto unit = radio->unitAt(address); unit != nullptr && !unit->disconnect(*it->second.central))
            throw failed("disconnect refused");
        // Cleans up here without waiting for the radio's linkDown, so the services are gone before
        // the client gets its reply. A linkDown task that comes later finds no matching central
        // and does nothing.
        linkGone(address, it->second.central.get());
    }
    call.createReply().send();
}

// Ends a link once, whoever reports it first. The pointer tells links apart: after a disconnect
// and a new Connect, a late report about the old central does not match the new one, so the new
// link stays.
void BlueZStandIn::linkGone(const std::string& address, const Central* central)
{
    const auto it = objects.find(address);
    if (it == objects.end() || it->second.central.get() != central)
        return;
    unexportGatt(address, it->second);
    it->second.central.reset();
    setDeviceFlags(address, false);
}

// Stores the payload as the characteristic's Value and signals it. Storing and signalling happen
// in one worker task, so two quick notifications give two signals, each with its own payload.
void BlueZStandIn::notified(const std::string& address, const std::string& uuid, const std::string& payload)
{
    const auto it = objects.find(address);
    if (it == objects.end())
        return;
    for (const auto& object : it->second.gatt)
    {
        {
            const std::lock_guard lock(mutex);
            // The list also holds the service object, whose path is not a key in characteristics,
            // so it is skipped here.
            const auto c = characteristics.find(object->getObjectPath());
            if (c == characteristics.end() || c->second.uuid != uuid)
                continue;
            c->second.value = payload;
        }
        object->emitPropertiesChangedSignal(characteristicInterface, {"Value"});
    }
}

//==============================================================================
void BlueZStandIn::setPowered(bool on)
{
    // Returns after the signal has been emitted. Only the property changes: a running scan and
    // existing links go on.
    worker->postAndWait(
        [this, on]
        {
            {
                const std::lock_guard lock(mutex);
                powered = on;
            }
            adapter->emitPropertiesChangedSignal(adapterInterface, {"Powered"});
        });
}

void BlueZStandIn::removeDevice(const std::string& address)
{
    worker->postAndWait(
        [this, address]
        {
            const auto it = objects.find(address);
            if (it == objects.end())
                return;
            // The link is cut first, then the GATT objects go, then the device. No change to
            // Connected is signalled, since the whole object disappears.
            if (it->second.central != nullptr)
                if (const auto unit = radio->unitAt(address))
                    unit->disconnect(*it->second.central);
            unexportGatt(address, it->second);
            if (it->second.device != nullptr)
                it->second.device->emitInterfacesRemovedSignal();
            // Erased before the lock is taken, because this destroys the bus object. A late
            // linkDown finds no entry, and the next advertisement in a running scan exports the
            // device anew.
            objects.erase(it);
            const std::lock_guard lock(mutex);
            devices.erase(address);
        });
}

// Sets the number of failures and does not add to it: a request for 2 followed by one for 1 leaves
// 1, and 0 cancels. It goes by method name alone, so it applies to whichever object is called
// next.
void BlueZStandIn::failNext(const std::string& method, int count, const std::string& error)
{
    const std::lock_guard lock(mutex);
    failures[method] = count;
    failureErrors[method] = error;
}

void BlueZStandIn::withholdNext(const std::string& method)
{
    const std::lock_guard lock(mutex);
    // Adds up, unlike failNext: two requests withhold two calls.
    ++withholds[method];
}

std::vector<std::string> BlueZStandIn::calls() const
{
    const std::lock_guard lock(mutex);
    return callLog;
}

std::string BlueZStandIn::discoveryTransport() const
{
    const std::lock_guard lock(mutex);
    return transport;
}

bool BlueZStandIn::discovering() const
{
    const std::lock_guard lock(mutex);
    return scanning;
}

// Withheld calls stay in the list until destruction, so this counts all of them since
// construction.
int BlueZStandIn::withheldCalls() const
{
    const std::lock_guard lock(mutex);
    return static_cast<int>(withheld.size());
}

// Returns true as soon as count calls are withheld, at once if they already are, and false when
// patience runs out. serve wakes it each time it withholds a call.
bool BlueZStandIn::waitForWithheld(int count, std::chrono::milliseconds patience) const
{
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, patience, [&] { return static_cast<int>(withheld.size()) >= count; });
}

// Reads the locked copy, since objects belongs to the worker. The entry is made at the start of
// exportDevice, so this can turn true shortly before the object is announced.
bool BlueZStandIn::exported(const std::string& address) const
{
    const std::lock_guard lock(mutex);
    return devices.count(address) != 0;
}

// The radio goes first because its callbacks post tasks to the worker; the other way round, those
// tasks could still be waiting on return.
void BlueZStandIn::flush()
{
    radio->flush();
    worker->flush();
}

} // namespace norvik::testing
