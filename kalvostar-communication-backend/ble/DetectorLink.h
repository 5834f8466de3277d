#pragma once

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace norvik::kalvostar
{

class BLEDetector;

// How the detector's devices and scan handlers reach it from the BLE
// library's threads: only while it lives, and its destruction waits for the
// calls already inside (unless a call is on the destroying thread itself).
class DetectorLink
{
public:
    explicit DetectorLink(BLEDetector& target) : detector(&target) {}

    // Runs `call` with the detector; nothing once the link is closed.
    template <typename Call>
    void with(Call&& call)
    {
        BLEDetector* target = nullptr;
        {
            const std::lock_guard lock(mutex);
            target = detector;
            if (target == nullptr)
                return;
            inside.push_back(std::this_thread::get_id());
        }
        struct Leave
        {
            DetectorLink& link;
            ~Leave() { link.leave(); }
        } leave{*this};
        call(*target);
    }

    void close()
    {
        std::unique_lock lock(mutex);
        detector = nullptr;
        const auto self = std::this_thread::get_id();
        left.wait(lock, [&] { return std::all_of(inside.begin(), inside.end(), [&](auto id) { return id == self; }); });
    }

private:
    void leave()
    {
        {
            const std::lock_guard lock(mutex);
            inside.erase(std::find(inside.begin(), inside.end(), std::this_thread::get_id()));
        }
        left.notify_all();
    }

    std::mutex mutex;
    std::condition_variable left;
    BLEDetector* detector;
    std::vector<std::thread::id> inside;
};

} // namespace norvik::kalvostar
