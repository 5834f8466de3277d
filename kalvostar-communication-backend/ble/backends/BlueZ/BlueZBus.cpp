/*
 * Mirrors the daemon's adapters, devices, services and characteristics in a cache and makes method
 * calls whose replies are read by a separate event thread. Signals are parsed on that thread,
 * merged into the cache under `mutex` and posted as events to the callback thread, where watchers
 * receive them. call() and waitUntil() sleep on `changed`, which replies, cache updates and
 * shutdown wake. Construction subscribes to the signals but does not fetch existing objects, so
 * reload() has to follow. shutdown() refuses new calls first and then stops the two threads.
 */
#include "BlueZ/BlueZBus.h"

#include <algorithm>
#include <utility>

namespace SimpleBLE::Backends::bluez
{

namespace
{

using Properties = std::map<std::string, sdbus::Variant>;
using Interfaces = std::map<std::string, Properties>;

// A missing property and one of an unexpected type both give nullopt; asking the variant for the
// wrong type would throw.
template <typename T>
std::optional<T> valueOf(const Properties& properties, const char* name)
{
    const auto it = properties.find(name);
    if (it == properties.end() || !it->second.containsValueOfType<T>())
        return std::nullopt;
    return it->second.get<T>();
}

// Object paths are a D-Bus type of their own, so valueOf<std::string> would treat one as absent.
std::optional<std::string> pathOf(const Properties& properties, const char* name)
{
    if (auto path = valueOf<sdbus::ObjectPath>(properties, name))
        return std::string(*path);
    return std::nullopt;
}

// UUIDs are lowered both when stored and when looked up, so the caller's spelling does not matter.
std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Updates the device from changed properties; tells which kinds of change there were.
struct DeviceChange
{
    // The device was heard from, even if the values are the same as before.
    bool advertised = false;
    // Connected or ServicesResolved took a different value.
    bool link = false;
};

// The two flags follow different rules. An RSSI of -60 received twice sets `advertised` both
// times, since each is a fresh sighting; Connected=true for a device already stored as connected
// leaves `link` false.
DeviceChange apply(DeviceState& device, const DeviceFields& fields)
{
    DeviceChange change;
    change.advertised = fields.advertisedOnly;
    if (fields.adapter)
        device.adapter = *fields.adapter;
    if (fields.address)
        device.address = *fields.address;
    // `field` points to the optional from the message and `target` to the stored text. An absent
    // property keeps the stored value, because signals carry just what changed.
    for (const auto& [field, target] : {std::pair(&fields.name, &device.name), std::pair(&fields.alias, &device.alias)})
        if (*field)
        {
            *target = **field;
            change.advertised = true;
        }
    if (fields.rssi)
    {
        device.rssi = *fields.rssi;
        change.advertised = true;
    }
    for (const auto& [field, target] : {std::pair(&fields.connected, &device.connected),
                                        std::pair(&fields.servicesResolved, &device.servicesResolved)})
        if (*field && **field != *target)
        {
            *target = **field;
            change.link = true;
        }
    return change;
}

// `parent` names the property that points upwards: "Device" for a service, "Service" for a
// characteristic. Following the two links leads from a characteristic to its device.
GattObject gattObject(const Properties& properties, const char* parent)
{
    return GattObject{lowerCase(valueOf<std::string>(properties, "UUID").value_or("")),
                      pathOf(properties, parent).value_or("")};
}

// Everything is read out of the message's variants before any lock of ours is
// taken: reading them takes the bus library's own lock.
ObjectFields parse(const Interfaces& interfaces)
{
    ObjectFields fields;
    for (const auto& [interface, properties] : interfaces)
    {
        if (interface == adapterInterface)
            fields.adapterPowered = valueOf<bool>(properties, "Powered");
        else if (interface == deviceInterface)
        {
            DeviceFields device;
            device.adapter = pathOf(properties, "Adapter");
            device.address = valueOf<std::string>(properties, "Address");
            device.name = valueOf<std::string>(properties, "Name");
            device.alias = valueOf<std::string>(properties, "Alias");
            device.rssi = valueOf<int16_t>(properties, "RSSI");
            device.connected = valueOf<bool>(properties, "Connected");
            device.servicesResolved = valueOf<bool>(properties, "ServicesResolved");
            // Only the presence of these properties counts, their values are not read. A signal
            // carrying just ManufacturerData thus still counts as a sighting.
            for (const char* advertisedOnly : {"ManufacturerData", "ServiceData", "TxPower"})
                device.advertisedOnly = device.advertisedOnly || properties.count(advertisedOnly) != 0;
            fields.device = device;
        }
        else if (interface == serviceInterface)
            fields.service = gattObject(properties, "Device");
        else if (interface == characteristicInterface)
        {
            fields.characteristic = gattObject(properties, "Service");
            // The bytes travel in a std::string, which keeps zero bytes because it is built from a
            // range and not from a C string.
            if (const auto it = properties.find("Value");
                it != properties.end() && it->second.containsValueOfType<std::vector<uint8_t>>())
            {
                const auto bytes = it->second.get<std::vector<uint8_t>>();
                fields.value = std::string(bytes.begin(), bytes.end());
            }
        }
        // Recorded for every interface, so that mergeLocked can recognise an adapter even when
        // Powered could not be read.
        fields.interfaces.push_back(interface);
    }
    return fields;
}

} // namespace

//==============================================================================
Bus::Bus(BlueZSettings s)
    : settings(std::move(s)),
      connection(settings.busAddress.empty() ? sdbus::createSystemBusConnection()
                                             : sdbus::createSessionBusConnectionWithAddress(settings.busAddress)),
      eventThread("BlueZ events",
                  [this](norvik::WorkerThread&)
                  {
                      try
                      {
                          // Blocks until leaveEventLoop() is called or the connection fails.
                          // Signal handlers and call() replies run inside it, on this thread.
                          connection->enterEventLoop();
                      }
                      catch (const sdbus::Error&)
                      {
                          // The bus went away; so did every object on it.
                          lost();
                      }
                  })
{
    // The sender filter keeps out the same signals sent by other services on the bus.
    const std::string daemon = std::string("sender='") + daemonName + "'";
    matches.push_back(connection->addMatch(
        "type='signal'," + daemon + ",interface='org.freedesktop.DBus.ObjectManager',member='InterfacesAdded'",
        [this](sdbus::Message& message) { interfacesAdded(message); }));
    matches.push_back(connection->addMatch(
        "type='signal'," + daemon + ",interface='org.freedesktop.DBus.ObjectManager',member='InterfacesRemoved'",
        [this](sdbus::Message& message) { interfacesRemoved(message); }));
    matches.push_back(connection->addMatch(
        "type='signal'," + daemon + ",interface='org.freedesktop.DBus.Properties',member='PropertiesChanged'",
        [this](sdbus::Message& message) { propertiesChanged(message); }));
    // This signal comes from the bus itself, not from the Bluetooth daemon; arg0 limits it to
    // changes of the daemon's name.
    matches.push_back(connection->addMatch("type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop."
                                           "DBus',member='NameOwnerChanged',arg0='" +
                                               std::string(daemonName) + "'",
                                           [this](sdbus::Message& message) { ownerChanged(message); }));
    // Started last, once the handlers are registered. Until it runs nobody reads replies, so a
    // call() made earlier in this constructor would time out.
    eventThread.start();
}

Bus::~Bus()
{
    // The threads stop first, so no handler is running when the matches and proxies it might use
    // are released. Both are released while the connection still exists.
    shutdown();
    matches.clear();
    const std::lock_guard lock(proxiesLock);
    proxies.clear();
}

sdbus::IProxy& Bus::proxyFor(const std::string& path)
{
    // Guards the map, not the calls. Proxies stay in it until the destructor, so the returned
    // reference remains valid after the lock is released.
    const std::lock_guard lock(proxiesLock);
    auto& proxy = proxies[path];
    if (proxy == nullptr)
        proxy = sdbus::createProxy(*connection, daemonName, path);
    return *proxy;
}

// Sends without blocking and sleeps until the reply, the timeout, shutdown or `abandoned` ends the
// wait. It must not run on the event thread, which delivers the reply. `abandoned` runs with
// `mutex` held, so it may look at the cache it is given but must not call members that lock, such
// as device().
Bus::Reply Bus::call(const std::string& path, const char* interface, const char* method,
                     const std::function<void(sdbus::MethodCall&)>& arguments, std::chrono::milliseconds timeout,
                     const std::function<bool(const Cache&)>& abandoned)
{
    // Shared between the caller and the reply handler, because either may be the last to use it
    // when the caller gives up early.
    struct Pending
    {
        bool done = false;
        Reply reply;
    };
    const auto pending = std::make_shared<Pending>();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    {
        const std::lock_guard lock(mutex);
        if (closed)
            return Reply{std::nullopt, "org.freedesktop.DBus.Error.Disconnected"};
    }
    // Declared outside the try block so that the call can still be cancelled after the wait.
    sdbus::PendingAsyncCall inFlight;
    try
    {
        auto& proxy = proxyFor(path);
        auto message = proxy.createMethodCall(interface, method);
        // Callers pass {} for a method without arguments, and calling an empty std::function would
        // throw.
        if (arguments)
            arguments(message);
        // The library counts its timeout in microseconds, so 5000 ms is passed as 5000000. It
        // reports its own timeout to the handler as an error, just like a failed call.
        inFlight = proxy.callMethod(
            message,
            [this, pending](sdbus::MethodReply& reply, const sdbus::Error* error)
            {
                // Copied before our lock: a message copy takes the bus library's lock.
                Reply answer;
                if (error != nullptr)
                    answer.error = error->getName();
                else
                    answer.message = reply;
                const std::lock_guard lock(mutex);
                pending->done = true;
                pending->reply = std::move(answer);
                changed.notify_all();
            },
            static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(timeout).count()));
    }
    catch (const sdbus::Error& e)
    {
        return Reply{std::nullopt, e.getName()};
    }

    std::unique_lock lock(mutex);
    // The predicate is tested before sleeping and after every wake-up, so a reply that is already
    // in is not missed.
    changed.wait_until(lock, deadline, [&] { return pending->done || closed || (abandoned && abandoned(cache)); });
    // A reply that has arrived wins, even if the bus closed or the object vanished in the
    // meantime.
    if (pending->done)
    {
        Reply answer = std::move(pending->reply);
        lock.unlock();
        return answer;
    }
    // Worked out before unlocking, while the cache is still the one that ended the wait. Plain
    // expiry gives Timeout; closing or abandonment during the wait gives DoesNotExist.
    const bool timedOut = !closed && !(abandoned && abandoned(cache));
    // cancel() enters the bus library, so it is called without our mutex, just as replies are
    // copied before locking.
    lock.unlock();
    // Its answer, should it still come, has nobody to go to.
    inFlight.cancel();
    return Reply{std::nullopt, timedOut ? "org.freedesktop.DBus.Error.Timeout" : "org.bluez.Error.DoesNotExist"};
}

void Bus::send(const std::string& path, const char* interface, const char* method)
{
    try
    {
        auto& proxy = proxyFor(path);
        auto message = proxy.createMethodCall(interface, method);
        // With no reply expected the call returns once the message is handed over, and an error
        // from the daemon goes unnoticed.
        message.dontExpectReply();
        proxy.callMethod(message);
    }
    catch (const sdbus::Error&)
    {
        // Nobody waits for this one.
    }
}

// Runs a second time from the destructor when the backend has already called it, so each step has
// to bear repeating.
void Bus::shutdown()
{
    {
        const std::lock_guard lock(mutex);
        // Comes first: callers asleep in call() wake and give up instead of waiting for replies
        // that the stopped event thread would not read.
        closed = true;
        changed.notify_all();
    }
    eventThread.signalStop();
    // The event loop does not watch the thread's stop signal, so it has to be told to leave before
    // its thread can end.
    connection->leaveEventLoop();
    eventThread.stop();
    // Stopped after the event thread, whose signal handlers post work to it.
    callbackThread.stop();
}

// Adds and updates but removes nothing: an object missing from the answer stays cached until
// InterfacesRemoved or the loss of the daemon clears it.
bool Bus::reload()
{
    const auto reply = call("/", "org.freedesktop.DBus.ObjectManager", "GetManagedObjects", {}, settings.callTimeout);
    if (!reply.ok())
        return false;
    // The whole answer is parsed before the first merge, so a malformed one leaves the cache
    // untouched, and the lock is not held while variants are read.
    std::vector<std::pair<std::string, ObjectFields>> parsed;
    try
    {
        std::map<sdbus::ObjectPath, Interfaces> objects;
        auto message = *reply.message;
        message >> objects;
        for (const auto& [path, interfaces] : objects)
            parsed.emplace_back(path, parse(interfaces));
    }
    catch (const sdbus::Error&)
    {
        return false;
    }
    const std::lock_guard lock(mutex);
    // Merging posts events just as a signal would: a device new to the cache, or one listed with
    // an RSSI, is announced as seen.
    for (const auto& [path, fields] : parsed)
        mergeLocked(path, fields);
    changed.notify_all();
    return true;
}

Cache Bus::snapshot() const
{
    // The caller gets a copy it can walk without the lock; it may be out of date as soon as it is
    // returned.
    const std::lock_guard lock(mutex);
    return cache;
}

std::optional<DeviceState> Bus::device(const std::string& path) const
{
    const std::lock_guard lock(mutex);
    const auto it = cache.devices.find(path);
    if (it == cache.devices.end())
        return std::nullopt;
    return it->second;
}

std::optional<std::string> Bus::characteristicPath(const std::string& device, const std::string& serviceUuid,
                                                   const std::string& characteristicUuid) const
{
    const auto service = lowerCase(serviceUuid);
    const auto characteristic = lowerCase(characteristicUuid);
    const std::lock_guard lock(mutex);
    for (const auto& [path, object] : cache.characteristics)
    {
        if (object.uuid != characteristic)
            continue;
        // Several devices can offer the same characteristic UUID, so a match counts only if its
        // service has the wanted UUID and that service belongs to the wanted device.
        const auto parent = cache.services.find(object.parent);
        if (parent != cache.services.end() && parent->second.uuid == service && parent->second.parent == device)
            return path;
    }
    return std::nullopt;
}

// Returns the condition's value when the wait ends, so false means the deadline passed. The
// condition runs with `mutex` held and must not call members that lock.
bool Bus::waitUntil(const std::function<bool(const Cache&)>& condition,
                    std::chrono::steady_clock::time_point deadline) const
{
    std::unique_lock lock(mutex);
    return changed.wait_until(lock, deadline, [&] { return condition(cache); });
}

void Bus::watch(const std::shared_ptr<Watcher>& watcher)
{
    const std::lock_guard lock(mutex);
    // Watchers are held weakly and need not sign off; entries of destroyed ones are swept out
    // whenever a new one is added.
    watchers.erase(std::remove_if(watchers.begin(), watchers.end(), [](const auto& w) { return w.expired(); }),
                   watchers.end());
    watchers.push_back(watcher);
}

//==============================================================================
// The event thread's side. Nothing here calls the bus: a call from the event
// thread would wait for a reply only this thread can read.

void Bus::postLocked(BusEvent event)
{
    // The caller holds `mutex`, so events are queued in the order of the cache changes. The list
    // is copied: a watcher added later does not get this event, and one destroyed while it is
    // queued is skipped.
    callbackThread.post(
        [targets = watchers, event = std::move(event)]
        {
            for (const auto& target : targets)
                if (const auto watcher = target.lock())
                    watcher->busEvent(event);
        });
}

// The caller holds `mutex` and notifies `changed` itself, once for a whole batch.
void Bus::mergeLocked(const std::string& path, const ObjectFields& fields)
{
    // An adapter without a readable Powered still gets an entry, so it is listed; one already
    // cached keeps its value.
    if (fields.adapterPowered)
        cache.adapters[path].powered = *fields.adapterPowered;
    else if (std::find(fields.interfaces.begin(), fields.interfaces.end(), adapterInterface) != fields.interfaces.end())
        cache.adapters[path];
    if (fields.device)
    {
        // Has to be read before operator[] below creates the entry, or every device would look
        // known.
        const bool known = cache.devices.count(path) != 0;
        auto& device = cache.devices[path];
        const auto change = apply(device, *fields.device);
        // A new device is announced even without advertising data. Its first link state is no
        // change: one found already connected gives DeviceSeen alone, while a known one going from
        // unconnected to connected gives LinkChanged.
        if (!known || change.advertised)
            postLocked({BusEvent::Kind::DeviceSeen, path, device.adapter, {}, {}});
        if (known && change.link)
            postLocked({BusEvent::Kind::LinkChanged, path, device.adapter, {}, {}});
    }
    if (fields.service)
        cache.services[path] = *fields.service;
    if (fields.characteristic)
        cache.characteristics[path] = *fields.characteristic;
}

void Bus::interfacesAdded(sdbus::Message& message)
{
    try
    {
        sdbus::ObjectPath path;
        Interfaces interfaces;
        // The order follows the signal's body: the object's path, then its interfaces with their
        // properties.
        message >> path >> interfaces;
        const auto fields = parse(interfaces);
        const std::lock_guard lock(mutex);
        mergeLocked(path, fields);
        changed.notify_all();
    }
    catch (const sdbus::Error&)
    {
        // A malformed signal changes nothing.
    }
}

void Bus::interfacesRemoved(sdbus::Message& message)
{
    try
    {
        sdbus::ObjectPath path;
        std::vector<std::string> interfaces;
        message >> path >> interfaces;
        const std::lock_guard lock(mutex);
        // One signal can take several interfaces from a path, and each kind has its own map to be
        // cleared.
        for (const auto& interface : interfaces)
        {
            if (interface == adapterInterface)
                cache.adapters.erase(path);
            else if (interface == serviceInterface)
                cache.services.erase(path);
            else if (interface == characteristicInterface)
                cache.characteristics.erase(path);
            else if (const auto it = cache.devices.find(path);
                     interface == deviceInterface && it != cache.devices.end())
            {
                // Posted before the erase because it needs the entry's adapter. A handler that
                // then queries the device waits for `mutex` and finds it gone.
                postLocked({BusEvent::Kind::DeviceGone, path, it->second.adapter, {}, {}});
                cache.devices.erase(it);
            }
        }
        changed.notify_all();
    }
    catch (const sdbus::Error&)
    {
    }
}

void Bus::propertiesChanged(sdbus::Message& message)
{
    try
    {
        // The signal's body does not say which object changed; the path is in the message header.
        const std::string path = message.getPath();
        std::string interface;
        Properties properties;
        std::vector<std::string> invalidated;
        message >> interface >> properties >> invalidated;
        // Wrapped as a map with a single interface so that the parser for whole objects serves
        // here too.
        auto fields = parse({{interface, properties}});
        const std::lock_guard lock(mutex);
        if (interface == adapterInterface)
        {
            // A change for an adapter not in the cache is ignored, since operator[] would
            // otherwise create one.
            if (fields.adapterPowered && cache.adapters.count(path) != 0)
                cache.adapters[path].powered = *fields.adapterPowered;
        }
        else if (interface == deviceInterface)
        {
            // Likewise a late change for a removed device must not bring it back.
            if (const auto it = cache.devices.find(path); it != cache.devices.end())
            {
                // An invalidated property comes without a value. Clearing the RSSI keeps the
                // device out of the list of those nearby when the next scan starts; it happens
                // before the merge, so a new value in the same signal would stay.
                if (std::find(invalidated.begin(), invalidated.end(), "RSSI") != invalidated.end())
                    it->second.rssi.reset();
                mergeLocked(path, fields);
            }
        }
        else if (interface == characteristicInterface && fields.value)
        {
            // Walks from the characteristic to its service, whose parent is the device path the
            // event needs. If either is not cached, the value cannot be assigned to a device and
            // is dropped.
            const auto characteristic = cache.characteristics.find(path);
            const auto service = characteristic != cache.characteristics.end()
                                     ? cache.services.find(characteristic->second.parent)
                                     : cache.services.end();
            if (service != cache.services.end())
                postLocked({BusEvent::Kind::Notification,
                            service->second.parent,
                            {},
                            characteristic->second.uuid,
                            std::move(*fields.value)});
        }
        changed.notify_all();
    }
    catch (const sdbus::Error&)
    {
    }
}

void Bus::ownerChanged(sdbus::Message& message)
{
    try
    {
        std::string name, oldOwner, newOwner;
        message >> name >> oldOwner >> newOwner;
        // A non-empty new owner means the daemon has a running instance, and then there is nothing
        // to forget.
        if (name != daemonName || !newOwner.empty())
            return;
        // The daemon is gone, and with it every object it exported.
        const std::lock_guard lock(mutex);
        forgetAllLocked();
    }
    catch (const sdbus::Error&)
    {
    }
}

void Bus::forgetAllLocked()
{
    // Each device gets its own DeviceGone, so open links are reported as ended. Handlers reading
    // the cache wait for `mutex`, which is held until the cache is empty, and so see no link.
    for (const auto& [path, device] : cache.devices)
        postLocked({BusEvent::Kind::DeviceGone, path, device.adapter, {}, {}});
    cache = Cache{};
    changed.notify_all();
}

void Bus::lost()
{
    const std::lock_guard lock(mutex);
    // With the event thread leaving its loop no reply can be read any more, so waiting calls are
    // released and new ones refused.
    closed = true;
    forgetAllLocked();
}

} // namespace SimpleBLE::Backends::bluez
