#pragma once

// What a backend's peripheral keeps of its user: the connected and
// disconnected callbacks and one callback per subscribed characteristic. Set
// from any thread; each runs on the caller of its run function, without the
// lock, so a callback may call back into its peripheral.

#include "SimpleBLE/Types.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace SimpleBLE::Backends
{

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

} // namespace SimpleBLE::Backends
