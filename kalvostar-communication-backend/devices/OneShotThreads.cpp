#include "devices/OneShotThreads.h"

#include <mutex>
#include <vector>

namespace norvik::kalvostar
{
namespace
{

struct Entry
{
    std::shared_ptr<void> object;
    std::function<bool()> isRunning;
};

class Registry
{
public:
    // Joins what is left when the program ends.
    ~Registry()
    {
        std::vector<Entry> all;
        {
            const std::lock_guard lock(mutex);
            all.swap(entries);
        }
    }

    void add(Entry entry)
    {
        std::vector<Entry> ended;
        {
            const std::lock_guard lock(mutex);
            for (auto it = entries.begin(); it != entries.end();)
            {
                if (!it->isRunning())
                {
                    ended.push_back(std::move(*it));
                    it = entries.erase(it);
                }
                else
                    ++it;
            }
            entries.push_back(std::move(entry));
        }
        // Destroyed outside the lock: each join waits for a thread that has
        // already left its job, and that thread may be about to launch.
    }

private:
    std::mutex mutex;
    std::vector<Entry> entries;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

} // namespace

void OneShotThreads::launch(std::string name, std::function<void()> job)
{
    auto thread = std::make_shared<WorkerThread>(std::move(name), [job = std::move(job)](WorkerThread&) { job(); });
    auto* raw = thread.get();
    thread->start();
    registry().add({std::move(thread), [raw] { return raw->isRunning(); }});
}

void OneShotThreads::adoptRunning(std::shared_ptr<void> object, std::function<bool()> isRunning)
{
    registry().add({std::move(object), std::move(isRunning)});
}

} // namespace norvik::kalvostar
