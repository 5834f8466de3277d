/*
 * Picks a unit in two stages, with flags passing between two threads. The worker turns armed into
 * due once per turn, and process() searches on each call while due is set, until a choice clears
 * both flags. Connection results come back through the report methods, which set or clear armed
 * and mark single candidates as failed or blocked. The candidate map is rebuilt from the menu's
 * list on request and keeps its marks from one rebuild to the next. Where both locks are needed,
 * stateLock is taken before candidatesLock; keep that order, or two threads can deadlock.
 */
#include "views/connection/AutoConnectManager.h"

#include <chrono>
#include <vector>

AutoConnectManager::AutoConnectManager(norvik::Clock& c, ThreadPacer& p, StoreSource store)
    : clock(c), pacer(p), storeSource(std::move(store)),
      worker(threadName, [this](norvik::WorkerThread& self) { run(self); })
{
}

AutoConnectManager::~AutoConnectManager()
{
    // Keeps a start or restart from another thread from running in the middle of this stop.
    const std::lock_guard control(threadControl);
    worker.stop();
}

void AutoConnectManager::setDevicesMenu(IDeviceSelectionMenu& menu) { devicesMenu = &menu; }

void AutoConnectManager::startThread()
{
    const std::lock_guard control(threadControl);
    worker.start();
}

bool AutoConnectManager::isThreadRunning() const { return worker.isRunning(); }

int64_t AutoConnectManager::nowMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock.wallNow().time_since_epoch()).count();
}

//==============================================================================
void AutoConnectManager::run(norvik::WorkerThread& self)
{
    if (!pacer.pause(self, std::chrono::milliseconds(firstDelayMs)))
        return;
    {
        // Only held and connected together prevent the arming. endThread() clears held but not
        // connected, so a restarted thread arms here unless hold() comes in during the first delay
        // while a unit is connected.
        const juce::ScopedLock state(stateLock);
        if (!(held && connected))
            armed = true;
    }
    for (;;)
    {
        {
            const juce::ScopedLock state(stateLock);
            if (armed && !due)
                due = true;
        }
        if (!pacer.pause(self, std::chrono::milliseconds(turnMs)))
            return;
    }
}

void AutoConnectManager::endThread()
{
    // run() takes stateLock on each turn, so the thread is ended before that lock is taken here;
    // waiting for it with the lock held could deadlock.
    worker.stop();
    const juce::ScopedLock state(stateLock);
    armed = false;
    due = false;
    held = false;
}

void AutoConnectManager::stop()
{
    const std::lock_guard control(threadControl);
    endThread();
}

void AutoConnectManager::restart()
{
    {
        const std::lock_guard control(threadControl);
        endThread();
        worker.start();
    }
    {
        // addedAtMs is left alone, so a unit that has long been listed need not prove its presence
        // again.
        const juce::ScopedLock lock(candidatesLock);
        for (auto& [id, candidate] : candidates)
        {
            candidate.failed = false;
            candidate.blocked = false;
            candidate.lastFailMs = 0;
        }
    }
    rescanRequested = true;
}

//==============================================================================
void AutoConnectManager::process()
{
    // The flag is cleared before the rebuild, so a request that arrives during it is kept for the
    // next call.
    if (rescanRequested.exchange(false))
        rebuildCandidates();

    const juce::ScopedLock state(stateLock);
    if (!due)
        return;
    // Without a menu due stays set, and the search is tried again on the next call.
    auto* menu = devicesMenu.get();
    if (menu == nullptr)
        return;
    if (const auto chosen = findCandidate())
    {
        // armed has to go together with due, or the thread's next turn would make the search due
        // again while the connection is still being made.
        armed = false;
        due = false;
        menu->selectDevice(*chosen, juce::sendNotificationAsync);
    }
}

void AutoConnectManager::rebuildCandidates()
{
    auto* menu = devicesMenu.get();
    if (menu == nullptr)
        return;
    const auto listed = menu->getListedDevices();
    const auto now = nowMs();

    const juce::ScopedLock lock(candidatesLock);
    std::map<std::string, AutoConnectCandidate> rebuilt;
    for (const auto& weak : listed)
    {
        const auto device = weak.lock();
        if (device == nullptr || device->isRemovalPending())
            continue;
        const auto id = device->getBleAddress();
        // Of several listed units with one address the first is kept.
        if (rebuilt.count(id) != 0)
            continue;
        AutoConnectCandidate candidate;
        // A unit still listed keeps its failure, block and first-seen time; one that has left the
        // list loses them and starts afresh when it returns.
        if (const auto known = candidates.find(id); known != candidates.end())
            candidate = known->second;
        else
            candidate.addedAtMs = now;
        candidate.device = device;
        rebuilt.emplace(id, std::move(candidate));
    }
    candidates = std::move(rebuilt);
}

std::optional<std::string> AutoConnectManager::findCandidate()
{
    auto* store = storeSource ? storeSource() : nullptr;
    if (store == nullptr)
        return std::nullopt;

    const auto now = nowMs();
    std::optional<std::string> chosen;
    const juce::ScopedLock lock(candidatesLock);
    // In ascending id order; the last eligible one, the greatest id, wins.
    for (const auto& [id, candidate] : candidates)
    {
        if (candidate.device.expired())
            continue;
        KnownDeviceRecord probe;
        // The id goes into both address fields of the probe, and a record that comes back with
        // both empty counts as unknown.
        probe.mac_bt_uuid = id;
        probe.win_bt_mac_addr = id;
        const auto stored = store->findDevice(probe);
        const bool known = stored.mac_bt_uuid.isNotEmpty() || stored.win_bt_mac_addr.isNotEmpty();
        // Both comparisons are strict: a unit added at 1000 ms is eligible from 6001 ms, and one
        // that failed at 10000 ms from 70001 ms.
        const bool retryDue = !candidate.failed || now - candidate.lastFailMs > retryDelayMs;
        const bool presentLongEnough = now - candidate.addedAtMs > minPresenceMs;
        if (known && !candidate.blocked && retryDue && presentLongEnough && stored.auto_connect)
            chosen = id;
    }
    return chosen;
}

//==============================================================================
void AutoConnectManager::reportConnectResult(bool ok, const std::string& id)
{
    const juce::ScopedLock state(stateLock);
    if (ok)
    {
        connected = true;
        connectedId = id;
        armed = false;
        setConnectFailed(id, false);
    }
    else
    {
        // Arming at once does not repeat the same attempt: the failure time holds this unit back
        // for retryDelayMs while other candidates can be chosen.
        setConnectFailed(id, true);
        armed = true;
    }
}

void AutoConnectManager::setConnectFailed(const std::string& id, bool failed)
{
    const juce::ScopedLock lock(candidatesLock);
    const auto found = candidates.find(id);
    if (found == candidates.end())
        return;
    found->second.failed = failed;
    if (failed)
        found->second.lastFailMs = nowMs();
}

void AutoConnectManager::reportDeviceLost(const std::string& id)
{
    const juce::ScopedLock state(stateLock);
    // This clears connected for whatever id is reported, but does not arm; only the unit last
    // reported connected is blocked.
    connected = false;
    if (!id.empty() && id == connectedId)
        blockCandidate(id);
}

void AutoConnectManager::hold()
{
    const juce::ScopedLock state(stateLock);
    held = true;
    armed = false;
    // A search that is already due would otherwise still run on the next process().
    due = false;
}

void AutoConnectManager::requestRescan() { rescanRequested = true; }

void AutoConnectManager::rescanAndArm()
{
    const juce::ScopedLock state(stateLock);
    rescanRequested = true;
    if (!connected)
        armed = true;
}

void AutoConnectManager::blockCandidate(const std::string& id)
{
    const juce::ScopedLock lock(candidatesLock);
    const auto found = candidates.find(id);
    if (found == candidates.end())
        return;
    found->second.failed = false;
    // The block outlasts rebuilds while the unit stays listed; restart() lifts it.
    found->second.blocked = true;
    found->second.lastFailMs = 0;
}
