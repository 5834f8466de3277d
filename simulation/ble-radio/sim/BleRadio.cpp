/*
 * Simulates Bluetooth LE units in the air on two threads. The scan thread copies the units and
 * scanners, then hands each advertisement to each sink; the link thread runs link events and
 * notifications in posting order through a queue that the units share. A central connects, writes
 * a message name to the request characteristic, then reads or writes the value characteristic, and
 * that name lives as long as the link. Radio, unit and dispatcher each guard their state with
 * their own mutex, released before sinks, central callbacks or the simulated unit's message calls
 * run, since those may call back in.
 */
#include "sim/BleRadio.h"

#include <algorithm>
#include <utility>

namespace norvik::sim
{

namespace
{
// Long enough to mean "until woken".
constexpr auto idleWait = std::chrono::hours(1);
} // namespace

//==============================================================================
BleDispatcher::BleDispatcher(std::string threadName)
    : thread(std::move(threadName),
             [this](WorkerThread& self)
             {
                 {
                     // Written under the mutex because onOwnThread reads it from other threads,
                     // possibly before this thread has run.
                     const std::lock_guard lock(mutex);
                     ownThread = std::this_thread::get_id();
                 }
                 while (!self.shouldStop())
                 {
                     std::vector<std::function<void()>> batch;
                     {
                         const std::lock_guard lock(mutex);
                         // Taking the whole queue lets tasks run without the mutex, so a task can
                         // post more; those run in a later batch.
                         batch.swap(queue);
                     }
                     if (batch.empty())
                     {
                         self.waitFor(idleWait);
                         continue;
                     }
                     for (auto& task : batch)
                     {
                         try
                         {
                             task();
                         }
                         catch (...)
                         {
                             // A stack catches what a callback throws.
                         }
                         {
                             const std::lock_guard lock(mutex);
                             // Counted even when the task threw, or a caller in postAndWait would
                             // wait on. One thread runs tasks in posting order, so completed >= n
                             // means that task n has run.
                             ++completed;
                         }
                         done.notify_all();
                     }
                 }
             })
{
    thread.start();
}

BleDispatcher::~BleDispatcher() { stop(); }

void BleDispatcher::stop()
{
    {
        // The flag goes up before the thread is stopped, so that waiters whose tasks were just
        // cleared are released. Tasks already swapped into a batch are not in the queue and still
        // run.
        const std::lock_guard lock(mutex);
        stopped = true;
        queue.clear();
    }
    done.notify_all();
    thread.stop();
}

bool BleDispatcher::onOwnThread() const
{
    const std::lock_guard lock(mutex);
    return ownThread == std::this_thread::get_id();
}

uint64_t BleDispatcher::enqueue(std::function<void()> task)
{
    uint64_t sequence = 0;
    {
        const std::lock_guard lock(mutex);
        // Real sequences start at 1, so 0 marks a dropped task, and waitFor(0) returns at once.
        if (stopped)
            return 0;
        queue.push_back(std::move(task));
        sequence = ++posted;
    }
    thread.wake();
    return sequence;
}

void BleDispatcher::waitFor(uint64_t sequence)
{
    std::unique_lock lock(mutex);
    // With three tasks posted and two completed, a wait for 2 returns immediately and a wait for 3
    // sleeps until the next completion or stop.
    done.wait(lock, [&] { return stopped || completed >= sequence; });
}

void BleDispatcher::post(std::function<void()> task) { enqueue(std::move(task)); }

void BleDispatcher::postAndWait(std::function<void()> task)
{
    // Waiting here for a task that only this thread can run would deadlock. The direct call
    // overtakes tasks still queued.
    if (onOwnThread())
    {
        task();
        return;
    }
    waitFor(enqueue(std::move(task)));
}

void BleDispatcher::flush()
{
    if (onOwnThread())
        return;
    uint64_t sequence = 0;
    {
        const std::lock_guard lock(mutex);
        // A snapshot: tasks posted after this point are not waited for, so steady posting cannot
        // hold flush back.
        sequence = posted;
    }
    waitFor(sequence);
}

//==============================================================================
BleUnit::BleUnit(std::shared_ptr<SimulatedUnit> unit, BleFace f, GattLayout layout, std::shared_ptr<BleDispatcher> d)
    : simulated(std::move(unit)), gatt(std::move(layout)), dispatcher(std::move(d)), face(std::move(f))
{
    if (face.name.empty())
        face.name = simulated->config().kind == DeviceKind::Headphones ? "NORVIK NVH data" : "NORVIK NV TX data";
    // A unit without this value leaves the address empty, and the radio then files it under the
    // empty string.
    if (face.address.empty())
        face.address = simulated->value("mac_ble_adv").value_or("");
}

BleUnit::~BleUnit() { simulated->setNotificationSink(nullptr); }

void BleUnit::attachToUnit()
{
    // The sink holds a weak pointer because this object owns the simulated unit, and a strong one
    // would close an ownership cycle. It can't be set in the constructor, where weak_from_this is
    // still empty.
    simulated->setNotificationSink(
        [weak = weak_from_this()](const std::string& payload)
        {
            if (const auto self = weak.lock())
                self->pushNotification(payload);
        });
}

void BleUnit::pushNotification(const std::string& payload)
{
    std::weak_ptr<BleCentral> to;
    {
        const std::lock_guard lock(mutex);
        // Link and subscription are checked when the unit sends, not on delivery. A notification
        // queued before the link breaks still arrives, ahead of linkDown.
        if (linkedCentral == nullptr || subscriptions.count(gatt.notify) == 0)
            return;
        to = central;
    }
    dispatcher->post(
        [to, uuid = gatt.notify, payload]
        {
            if (const auto c = to.lock())
                c->notified(uuid, payload);
        });
}

std::string BleUnit::address() const
{
    const std::lock_guard lock(mutex);
    return face.address;
}

std::optional<BleAdvertisement> BleUnit::advertisement() const
{
    const std::lock_guard lock(mutex);
    // Silence has two independent causes, and turning advertising back on does not make an
    // out-of-range unit heard.
    if (!advertising || !inRange)
        return std::nullopt;
    return BleAdvertisement{face.name, face.address, face.rssi, face.connectable};
}

GattRole BleUnit::roleOf(const std::string& service, const std::string& characteristic) const
{
    // UUIDs are compared as exact strings, so a different letter case gives Other. The layout is
    // const, which is why this needs no lock.
    if (service != gatt.service)
        return GattRole::Other;
    if (characteristic == gatt.request)
        return GattRole::Request;
    if (characteristic == gatt.value)
        return GattRole::Value;
    if (characteristic == gatt.notify)
        return GattRole::Notify;
    return GattRole::Other;
}

// The caller must hold the mutex. Identity is the central's address; the pointer is never
// dereferenced.
bool BleUnit::isLinkedLocked(const BleCentral& c) const { return linkedCentral == &c; }

bool BleUnit::isLinkedTo(const BleCentral& c) const
{
    const std::lock_guard lock(mutex);
    return isLinkedLocked(c);
}

bool BleUnit::connect(const std::shared_ptr<BleCentral>& c)
{
    {
        const std::lock_guard lock(mutex);
        // Connecting again over an existing link succeeds without a second linkUp and without
        // counting.
        if (linkedCentral == c.get())
            return true;
        if (!inRange || !face.connectable || linkedCentral != nullptr)
            return false;
        // Reached only by a connect that would otherwise succeed, so attempts while out of range
        // or already linked do not use up refusals.
        if (connectsToRefuse > 0)
        {
            --connectsToRefuse;
            return false;
        }
        // The raw pointer answers who is linked; the weak one delivers events without keeping the
        // central alive. Subscriptions and the requested name start empty on each link.
        linkedCentral = c.get();
        central = c;
        subscriptions.clear();
        requestedName.reset();
        ++connects;
    }
    // The mutex is free by now, so linkUp may subscribe, read or write on the link thread while
    // this caller waits.
    dispatcher->postAndWait(
        [to = std::weak_ptr<BleCentral>(c)]
        {
            if (const auto p = to.lock())
                p->linkUp();
        });
    return true;
}

// Needs the lock held on entry and an existing link, and returns with the lock released, so
// callers must not touch guarded state afterwards.
void BleUnit::breakLink(std::unique_lock<std::mutex>& lock)
{
    // Copied before the reset below, or there would be nobody left to tell.
    const auto to = central;
    linkedCentral = nullptr;
    central.reset();
    subscriptions.clear();
    requestedName.reset();
    lock.unlock();
    released.notify_all();
    // Posted without waiting, so linkDown comes after notifications already queued and a caller is
    // not blocked by the central's callback.
    dispatcher->post(
        [to]
        {
            if (const auto p = to.lock())
                p->linkDown();
        });
}

bool BleUnit::disconnect(const BleCentral& c)
{
    std::unique_lock lock(mutex);
    // Checked before the link, so a disconnect from a central that isn't linked also uses up a
    // failure. Without a fault, such a call counts as success.
    if (disconnectsToFail > 0)
    {
        --disconnectsToFail;
        return false;
    }
    if (!isLinkedLocked(c))
        return true;
    breakLink(lock);
    return true;
}

void BleUnit::dropLink()
{
    std::unique_lock lock(mutex);
    if (linkedCentral != nullptr)
        breakLink(lock);
}

bool BleUnit::subscribe(const BleCentral& c, const std::string& service, const std::string& characteristic)
{
    const std::lock_guard lock(mutex);
    if (!isLinkedLocked(c) || roleOf(service, characteristic) != GattRole::Notify)
        return false;
    subscriptions.insert(characteristic);
    return true;
}

bool BleUnit::unsubscribe(const BleCentral& c, const std::string& service, const std::string& characteristic)
{
    const std::lock_guard lock(mutex);
    if (!isLinkedLocked(c) || roleOf(service, characteristic) != GattRole::Notify)
        return false;
    subscriptions.erase(characteristic);
    return true;
}

void BleUnit::waitWhileHeld(std::unique_lock<std::mutex>& lock)
{
    ++held;
    // The wait gives up the mutex, so the link may have changed on return; callers must check link
    // and role afterwards.
    released.wait(lock, [this] { return !holding; });
    --held;
}

std::optional<std::string> BleUnit::read(const BleCentral& c, const std::string& service,
                                         const std::string& characteristic)
{
    std::optional<std::string> name;
    {
        std::unique_lock lock(mutex);
        waitWhileHeld(lock);
        if (!isLinkedLocked(c) || roleOf(service, characteristic) != GattRole::Value)
            return std::nullopt;
        // Only a valid read from the linked central uses up a failure.
        if (readsToFail > 0)
        {
            --readsToFail;
            return std::nullopt;
        }
        // The name is copied, not consumed, so repeated reads answer for the same name until
        // another request write or a new link.
        name = requestedName;
    }
    // A value read without a name before it has nothing to answer.
    if (!name)
        return std::nullopt;
    return simulated->readNamed(*name);
}

bool BleUnit::write(const BleCentral& c, const std::string& service, const std::string& characteristic,
                    const std::string& bytes, bool withResponse)
{
    const GattRole role = roleOf(service, characteristic);
    std::optional<std::string> name;
    std::size_t logIndex = 0;
    {
        std::unique_lock lock(mutex);
        waitWhileHeld(lock);
        // Starts as not taken; each path below logs the attempt, refused ones included.
        BleWrite entry{role, bytes, withResponse, false};
        const bool writable = role == GattRole::Request || role == GattRole::Value;
        if (!isLinkedLocked(c) || !writable)
        {
            writeLog.push_back(entry);
            return false;
        }
        // Failures are counted per role: failWrites(Value, 1) lets the name through and fails the
        // value write that follows.
        if (auto& failures = writesToFail[role]; failures > 0)
        {
            --failures;
            writeLog.push_back(entry);
            return false;
        }
        if (role == GattRole::Request)
        {
            // Accepted without checking that the unit knows the name; an unknown one shows only
            // when the value is used.
            requestedName = bytes;
            entry.taken = true;
            writeLog.push_back(entry);
            return true;
        }
        name = requestedName;
        entry.taken = name.has_value();
        // Logged before the unit is called, which keeps the log in order of arrival. The index
        // stays valid while other writes append, whereas a reference could dangle when the vector
        // grows.
        logIndex = writeLog.size();
        writeLog.push_back(entry);
    }
    if (!name)
        return false;
    // Outside the lock: the unit may answer with a notification, which comes back in here.
    const bool known = simulated->writeNamed(*name, bytes);
    if (!known)
    {
        const std::lock_guard lock(mutex);
        writeLog[logIndex].taken = false;
    }
    return known;
}

void BleUnit::setName(const std::string& name)
{
    const std::lock_guard lock(mutex);
    // Heard from the next advertisement on; one already handed out holds its own copy.
    face.name = name;
}

void BleUnit::setRssi(std::optional<int16_t> rssi)
{
    const std::lock_guard lock(mutex);
    face.rssi = rssi;
}

void BleUnit::setConnectable(bool connectable)
{
    const std::lock_guard lock(mutex);
    face.connectable = connectable;
}

void BleUnit::setAdvertising(bool on)
{
    const std::lock_guard lock(mutex);
    // Affects advertisements only: a silent unit in range still accepts a connect and keeps its
    // link.
    advertising = on;
}

void BleUnit::refuseConnects(int count)
{
    const std::lock_guard lock(mutex);
    // Replaces what is left of an earlier count rather than adding to it.
    connectsToRefuse = count;
}

void BleUnit::failDisconnects(int count)
{
    const std::lock_guard lock(mutex);
    disconnectsToFail = count;
}

void BleUnit::failWrites(GattRole role, int count)
{
    const std::lock_guard lock(mutex);
    // Has an effect for Request and Value only, as writes to other roles are refused before the
    // count is looked at.
    writesToFail[role] = count;
}

void BleUnit::failReads(int count)
{
    const std::lock_guard lock(mutex);
    readsToFail = count;
}

void BleUnit::holdRequests(bool hold)
{
    {
        const std::lock_guard lock(mutex);
        holding = hold;
    }
    // Waiters recheck the flag, so waking them after hold was set to true changes nothing.
    released.notify_all();
}

void BleUnit::setInRange(bool on)
{
    std::unique_lock lock(mutex);
    inRange = on;
    // Coming back into range does not restore a lost link; the central has to connect again.
    if (!on && linkedCentral != nullptr)
        breakLink(lock);
}

bool BleUnit::linked() const
{
    const std::lock_guard lock(mutex);
    return linkedCentral != nullptr;
}

int BleUnit::connectCount() const
{
    const std::lock_guard lock(mutex);
    return connects;
}

std::vector<BleWrite> BleUnit::writes() const
{
    const std::lock_guard lock(mutex);
    return writeLog;
}

int BleUnit::requestsHeld() const
{
    const std::lock_guard lock(mutex);
    return held;
}

//==============================================================================
BleRadio::BleRadio(GattLayout layout, std::chrono::milliseconds advertisingInterval)
    : gatt(std::move(layout)), link(std::make_shared<BleDispatcher>("BleRadio link")), interval(advertisingInterval),
      scanThread("BleRadio scan",
                 // Rounds come at the interval or when asked, never one
                 // unasked at start: with a zero interval a scan hears
                 // only the rounds its owner asked for.
                 [this](WorkerThread& self)
                 {
                     while (waitForNextRound(self))
                         advertiseRound();
                 })
{
    // Started once all members exist, since the loop uses the mutex, the maps and the round
    // counters.
    scanThread.start();
}

BleRadio::~BleRadio()
{
    // The scan thread goes first so that no round runs during teardown. Callers still in
    // advertiseNow are then released by marking their rounds as served. Units may outlive the
    // radio and share the dispatcher, which drops their posts once stopped.
    scanThread.stop();
    {
        const std::lock_guard lock(mutex);
        roundsServed = roundsAsked;
    }
    roundDone.notify_all();
    link->stop();
}

void BleRadio::setBluetoothEnabled(bool on)
{
    const std::lock_guard lock(mutex);
    // Consulted when a scan starts; running scans and existing links carry on.
    enabled = on;
}

bool BleRadio::bluetoothEnabled() const
{
    const std::lock_guard lock(mutex);
    return enabled;
}

void BleRadio::setAdapterCount(int count)
{
    const std::lock_guard lock(mutex);
    adapters = count;
}

int BleRadio::adapterCount() const
{
    const std::lock_guard lock(mutex);
    return adapters;
}

void BleRadio::failScanStarts(int count)
{
    const std::lock_guard lock(mutex);
    scanStartsToFail = count;
}

std::shared_ptr<BleUnit> BleRadio::bringInRange(std::shared_ptr<SimulatedUnit> unit, BleFace face)
{
    auto bleUnit = std::make_shared<BleUnit>(std::move(unit), std::move(face), gatt, link);
    bleUnit->attachToUnit();
    std::shared_ptr<BleUnit> replaced;
    {
        const std::lock_guard lock(mutex);
        auto& slot = units[bleUnit->address()];
        // A unit with the same address is swapped out here but taken out of range after the lock
        // is released, which breaks its link and tells its central.
        replaced = std::exchange(slot, bleUnit);
    }
    if (replaced)
        replaced->setInRange(false);
    return bleUnit;
}

void BleRadio::takeOutOfRange(const std::shared_ptr<BleUnit>& unit)
{
    {
        const std::lock_guard lock(mutex);
        const auto it = units.find(unit->address());
        // Erases only this very object: a replaced unit has the same address as its successor,
        // which must stay.
        if (it != units.end() && it->second == unit)
            units.erase(it);
    }
    unit->setInRange(false);
}

std::shared_ptr<BleUnit> BleRadio::unitAt(const std::string& address) const
{
    const std::lock_guard lock(mutex);
    const auto it = units.find(address);
    return it == units.end() ? nullptr : it->second;
}

void BleRadio::setAdvertisingInterval(std::chrono::milliseconds advertisingInterval)
{
    {
        const std::lock_guard lock(mutex);
        interval = advertisingInterval;
    }
    // Ends a wait begun under the old interval, which is an hour if that was zero.
    scanThread.wake();
}

void BleRadio::advertiseNow()
{
    std::unique_lock lock(mutex);
    const uint64_t round = ++roundsAsked;
    lock.unlock();
    scanThread.wake();
    lock.lock();
    // One round can serve several callers: if rounds 4 and 5 are asked before a round starts, it
    // serves up to 5 and releases both.
    roundDone.wait(lock, [&] { return roundsServed >= round; });
}

void BleRadio::advertiseRound()
{
    std::vector<std::shared_ptr<BleUnit>> inRange;
    std::vector<ScanSink> sinks;
    uint64_t asked = 0;
    {
        const std::lock_guard lock(mutex);
        // Read under the same lock as the copies below. A request arriving later may concern a
        // unit or scanner this round lacks, so it must get its own round.
        asked = roundsAsked;
        for (const auto& [address, unit] : units)
            inRange.push_back(unit);
        for (const auto& [id, sink] : scanners)
            sinks.push_back(sink);
    }
    // Sinks run without the radio's mutex and may start or stop scans. Each unit is asked at its
    // turn, so one taken out of range since the copy can stay silent.
    for (const auto& unit : inRange)
        if (const auto advertisement = unit->advertisement())
            for (const auto& sink : sinks)
                sink(*advertisement);
    {
        const std::lock_guard lock(mutex);
        roundsServed = std::max(roundsServed, asked);
    }
    roundDone.notify_all();
}

bool BleRadio::waitForNextRound(WorkerThread& self)
{
    for (;;)
    {
        std::chrono::milliseconds every{};
        {
            const std::lock_guard lock(mutex);
            // Checked before any wait, so a round asked for while another was running follows at
            // once.
            if (roundsAsked > roundsServed)
                return !self.shouldStop();
            every = interval;
        }
        if (every.count() > 0)
            return self.waitFor(every);
        // With a zero interval, waking up leads back to the check above, so neither a timeout nor
        // a changed setting causes an unasked round by itself.
        if (!self.waitFor(idleWait))
            return false;
    }
}

std::optional<uint64_t> BleRadio::startScan(ScanSink sink)
{
    const std::lock_guard lock(mutex);
    if (!enabled || adapters <= 0)
        return std::nullopt;
    // Starts refused because Bluetooth is off or no adapter is present do not use up a failure.
    if (scanStartsToFail > 0)
    {
        --scanStartsToFail;
        return std::nullopt;
    }
    const uint64_t id = nextScan++;
    scanners.emplace(id, std::move(sink));
    return id;
}

void BleRadio::stopScan(uint64_t scan)
{
    const std::lock_guard lock(mutex);
    // Does not wait for a round under way, which works on its own copy of the sink. An unknown id
    // is ignored.
    scanners.erase(scan);
}

void BleRadio::flush() { link->flush(); }

} // namespace norvik::sim
