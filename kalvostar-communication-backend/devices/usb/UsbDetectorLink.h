#pragma once

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace norvik::kalvostar
{

class USBDetector;

// How a USB transport reaches the detector that made it, from whatever thread
// it runs on: only while the detector lives. Closing the link waits for the
// calls already inside, except those of the closing thread itself.
class UsbDetectorLink
{
public:
    explicit UsbDetectorLink(USBDetector& target) : detector(&target) {}

    // Runs `call` with the detector; nothing once the link is closed.
    template <typename Call>
    void with(Call&& call)
    {
        USBDetector* target = nullptr;
        {
            const std::lock_guard lock(mutex);
            target = detector;
            if (target == nullptr)
                return;
            inside.push_back(std::this_thread::get_id());
        }
        struct Leave
        {
            UsbDetectorLink& link;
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
    USBDetector* detector;
    std::vector<std::thread::id> inside;
};

} // namespace norvik::kalvostar
