#pragma once

// The air between simulated units and a Bluetooth LE central: units in range
// advertise, accept a link, serve the maker's GATT service from their message
// store and push notifications. Advertisements, link events and notifications
// reach the central on the radio's own threads ("BleRadio scan" and
// "BleRadio link"), as a real stack's callbacks do. Test and demo support.

#include "sim/SimulatedUnit.h"

#include "norvik/WorkerThread.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace norvik::sim
{

// The UUIDs of the service a unit serves and of its three characteristics.
struct GattLayout
{
    std::string service;
    std::string request; // a message name, written with response
    std::string value;   // the value of the named message, read or written
    std::string notify;  // the unit's notifications
};

// How a unit shows itself over the air.
struct BleFace
{
    std::string name;    // empty: "NORVIK NVH data" (headphones) or "NORVIK NV TX data"
    std::string address; // empty: the unit's "mac_ble_adv" value
    std::optional<int16_t> rssi = int16_t{-58};
    bool connectable = true;
};

struct BleAdvertisement
{
    std::string name;
    std::string address;
    std::optional<int16_t> rssi;
    bool connectable = true;
};

// The central end of a link, told on the radio's link thread.
class BleCentral
{
public:
    virtual ~BleCentral() = default;
    virtual void linkUp() = 0;
    virtual void linkDown() = 0;
    virtual void notified(const std::string& characteristic, const std::string& payload) = 0;
};

enum class GattRole
{
    Request,
    Value,
    Notify,
    Other
};

struct BleWrite
{
    GattRole role = GattRole::Other;
    std::string bytes;
    bool withResponse = false;
    bool taken = false; // false: failed by a fault, or refused by the unit
};

// Runs callbacks on one named thread, in the order they were posted.
class BleDispatcher
{
public:
    explicit BleDispatcher(std::string threadName);
    ~BleDispatcher();

    void post(std::function<void()> task);
    // Runs the task and returns when it ran; on the dispatcher's own thread at once.
    void postAndWait(std::function<void()> task);
    // Returns when everything posted before has run.
    void flush();
    // Later posts are dropped; waiting callers are released.
    void stop();

private:
    bool onOwnThread() const;
    uint64_t enqueue(std::function<void()> task);
    void waitFor(uint64_t sequence);

    mutable std::mutex mutex;
    std::condition_variable done;
    std::vector<std::function<void()>> queue;
    uint64_t posted = 0;
    uint64_t completed = 0;
    bool stopped = false;
    std::thread::id ownThread;
    WorkerThread thread;
};

// One unit's face on the radio: its advertisement, its link to a central and
// its GATT service, with the faults a test can ask for.
class BleUnit : public std::enable_shared_from_this<BleUnit>
{
public:
    BleUnit(std::shared_ptr<SimulatedUnit> unit, BleFace face, GattLayout gatt,
            std::shared_ptr<BleDispatcher> dispatcher);
    ~BleUnit();
    BleUnit(const BleUnit&) = delete;
    BleUnit& operator=(const BleUnit&) = delete;

    SimulatedUnit& unit() const { return *simulated; }
    std::string address() const;
    std::optional<BleAdvertisement> advertisement() const; // none while silent

    // The central's side. Calls from a central not linked to the unit fail.
    // connect returns once the central's linkUp has run.
    bool connect(const std::shared_ptr<BleCentral>& central);
    bool disconnect(const BleCentral& central);
    bool isLinkedTo(const BleCentral& central) const;
    bool subscribe(const BleCentral& central, const std::string& service, const std::string& characteristic);
    bool unsubscribe(const BleCentral& central, const std::string& service, const std::string& characteristic);
    std::optional<std::string> read(const BleCentral& central, const std::string& service,
                                    const std::string& characteristic);
    bool write(const BleCentral& central, const std::string& service, const std::string& characteristic,
               const std::string& bytes, bool withResponse);

    // What a test changes.
    void setName(const std::string& name);
    void setRssi(std::optional<int16_t> rssi);
    void setConnectable(bool connectable);
    void setAdvertising(bool on);
    void refuseConnects(int count);
    void failDisconnects(int count);
    void failWrites(GattRole role, int count);
    void failReads(int count);
    // While held, every read and write waits (the request is in flight).
    void holdRequests(bool hold);
    // The link breaks from the unit's side; the central is told linkDown.
    void dropLink();
    // Out of range: silent, and no link can be made.
    void setInRange(bool inRange);

    // What a test looks at.
    bool linked() const;
    int connectCount() const;
    std::vector<BleWrite> writes() const;
    // Reads and writes waiting in holdRequests.
    int requestsHeld() const;

private:
    void attachToUnit();
    void pushNotification(const std::string& payload);
    GattRole roleOf(const std::string& service, const std::string& characteristic) const;
    bool isLinkedLocked(const BleCentral& central) const;
    void waitWhileHeld(std::unique_lock<std::mutex>& lock);
    void breakLink(std::unique_lock<std::mutex>& lock);

    friend class BleRadio;

    const std::shared_ptr<SimulatedUnit> simulated;
    const GattLayout gatt;
    const std::shared_ptr<BleDispatcher> dispatcher;

    // Never held while the unit is called: the unit calls in here with its own lock held.
    mutable std::mutex mutex;
    std::condition_variable released;
    BleFace face;
    bool advertising = true;
    bool inRange = true;
    const BleCentral* linkedCentral = nullptr;
    std::weak_ptr<BleCentral> central;
    std::set<std::string> subscriptions;
    std::optional<std::string> requestedName;
    int connectsToRefuse = 0;
    int disconnectsToFail = 0;
    std::map<GattRole, int> writesToFail;
    int readsToFail = 0;
    bool holding = false;
    int held = 0;
    int connects = 0;
    std::vector<BleWrite> writeLog;
};

class BleRadio
{
public:
    using ScanSink = std::function<void(const BleAdvertisement&)>;

    explicit BleRadio(GattLayout gatt, std::chrono::milliseconds advertisingInterval = std::chrono::milliseconds(100));
    ~BleRadio();
    BleRadio(const BleRadio&) = delete;
    BleRadio& operator=(const BleRadio&) = delete;

    const GattLayout& gattLayout() const { return gatt; }

    // The host's side: the radio switch and the adapters present.
    void setBluetoothEnabled(bool on);
    bool bluetoothEnabled() const;
    void setAdapterCount(int count);
    int adapterCount() const;
    // The next `count` scan starts fail.
    void failScanStarts(int count);

    // Units in range. A unit brought in again replaces its earlier face.
    std::shared_ptr<BleUnit> bringInRange(std::shared_ptr<SimulatedUnit> unit, BleFace face = {});
    // Silent from now on; a link to it is lost.
    void takeOutOfRange(const std::shared_ptr<BleUnit>& unit);
    std::shared_ptr<BleUnit> unitAt(const std::string& address) const;

    // Zero: advertisements only on advertiseNow.
    void setAdvertisingInterval(std::chrono::milliseconds interval);
    // One advertisement of every advertising unit to every scanner, delivered
    // before it returns. Not to be called on the scan thread.
    void advertiseNow();

    // Scanning centrals. A scan start can fail (failScanStarts, Bluetooth off).
    std::optional<uint64_t> startScan(ScanSink sink);
    void stopScan(uint64_t scan);

    // Returns when every link event and notification queued so far was delivered.
    void flush();

private:
    void advertiseRound();
    bool waitForNextRound(WorkerThread& self);

    const GattLayout gatt;
    const std::shared_ptr<BleDispatcher> link;

    mutable std::mutex mutex;
    std::condition_variable roundDone;
    bool enabled = true;
    int adapters = 1;
    int scanStartsToFail = 0;
    std::map<std::string, std::shared_ptr<BleUnit>> units;
    std::map<uint64_t, ScanSink> scanners;
    uint64_t nextScan = 1;
    std::chrono::milliseconds interval;
    uint64_t roundsAsked = 0;
    uint64_t roundsServed = 0;
    WorkerThread scanThread;
};

} // namespace norvik::sim
