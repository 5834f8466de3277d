#pragma once

// What a backend keeps of its user's callbacks. Set from any thread; each
// runs on the caller of its run function, without the lock, so a callback may
// call back into the backend.

#include "SimpleBLE/Backend.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace SimpleBLE::Backends
{

// A peripheral's: connected, disconnected, and one per subscribed characteristic.
class PeripheralCallbacks
{
public:
    void setConnected(std::function<void()> callback) { set(onConnected, std::move(callback)); }
    void setDisconnected(std::function<void()> callback) { set(onDisconnected, std::move(callback)); }

    void setNotify(const std::string& characteristic, std::function<void(ByteArray)> callback)
    {
        const std::lock_guard lock(mutex);
        onNotify[characteristic] = std::move(callback);
    }
    void removeNotify(const std::string& characteristic)
    {
        const std::lock_guard lock(mutex);
        onNotify.erase(characteristic);
    }

    void runConnected() const { run(onConnected); }
    void runDisconnected() const { run(onDisconnected); }
    void runNotify(const std::string& characteristic, const ByteArray& payload) const
    {
        std::function<void(ByteArray)> callback;
        {
            const std::lock_guard lock(mutex);
            if (const auto it = onNotify.find(characteristic); it != onNotify.end())
                callback = it->second;
        }
        if (callback)
            callback(payload);
    }

private:
    void set(std::function<void()>& slot, std::function<void()> callback)
    {
        const std::lock_guard lock(mutex);
        slot = std::move(callback);
    }
    void run(const std::function<void()>& slot) const
    {
        std::function<void()> callback;
        {
            const std::lock_guard lock(mutex);
            callback = slot;
        }
        if (callback)
            callback();
    }

    mutable std::mutex mutex;
    std::function<void()> onConnected;
    std::function<void()> onDisconnected;
    std::map<std::string, std::function<void(ByteArray)>> onNotify;
};

// An adapter's: a unit's first report in a scan is "found", later ones "updated".
class ScanCallbacks
{
public:
    void setFound(AdapterBase::ScanCallback callback)
    {
        const std::lock_guard lock(mutex);
        onFound = std::move(callback);
    }
    void setUpdated(AdapterBase::ScanCallback callback)
    {
        const std::lock_guard lock(mutex);
        onUpdated = std::move(callback);
    }

    // Before a scan starts: every unit is new to it.
    void newScan()
    {
        const std::lock_guard lock(mutex);
        seenThisScan.clear();
    }

    void report(const BluetoothAddress& address, const std::shared_ptr<PeripheralBase>& peripheral)
    {
        AdapterBase::ScanCallback callback;
        {
            const std::lock_guard lock(mutex);
            callback = seenThisScan.insert(address).second ? onFound : onUpdated;
        }
        if (callback)
            callback(peripheral);
    }

private:
    std::mutex mutex;
    AdapterBase::ScanCallback onFound;
    AdapterBase::ScanCallback onUpdated;
    std::set<BluetoothAddress> seenThisScan;
};

} // namespace SimpleBLE::Backends
