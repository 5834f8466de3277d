#pragma once

// What the end-to-end runs of a simulated unit share, over BLE alone or
// through the device manager: the main view's part as a recorder, and the
// volume knob's write as the views make it.

#include "notifications/IgnoringNotificationsListener.h"

#include "devices/KalvostarDevice.h"
#include "protocol/SharedParams.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace endtoend
{

// Long enough for a callback thread under ThreadSanitizer on a busy machine.
inline constexpr auto patience = std::chrono::seconds(10);

// The main view's part: parameter changes and transfer events as they arrive.
class MainViewRecorder : public norvik::testing::IgnoringNotificationsListener
{
public:
    void parameterChanged(IKalvostarDevice*, const std::string& key, const std::string& value) override
    {
        const std::lock_guard lock(mutex);
        changes.emplace_back(key, value);
        changed.notify_all();
    }

    void transferProgress(int event, int, bool ok, const std::string&, uint32_t, float, float) override
    {
        const std::lock_guard lock(mutex);
        transfers.emplace_back(event, ok);
        changed.notify_all();
    }

    bool waitFor(const std::string& key, const std::string& value)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(
            lock, patience,
            [&] { return std::find(changes.begin(), changes.end(), std::pair(key, value)) != changes.end(); });
    }

    // Waits for the end of an upload; whether it ended well.
    bool uploadFinished()
    {
        std::unique_lock lock(mutex);
        const auto finished = [&]
        {
            return std::find_if(transfers.begin(), transfers.end(),
                                [](const auto& e) { return e.first == UploadFinished; }) != transfers.end();
        };
        if (!changed.wait_for(lock, patience, finished))
            return false;
        return std::find(transfers.begin(), transfers.end(), std::pair(int(UploadFinished), true)) != transfers.end();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::string, std::string>> changes;
    std::vector<std::pair<int, bool>> transfers;
};

// The volume knob: parameter 32 ("gain") as decimal text, then one tick; the tick's result.
inline norvik::kalvostar::ReturnValue setGainAndTick(norvik::kalvostar::KalvostarDevice& device,
                                                     norvik::kalvostar::SharedParams& params, const std::string& gain)
{
    params.setParameter(32, gain);
    params.flushPendingWrites();
    return device.tick();
}

} // namespace endtoend
