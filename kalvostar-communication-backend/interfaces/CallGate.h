#pragma once

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace norvik::kalvostar
{

// The threads now inside a call to some target, so that whoever takes the
// target away can wait for them without a lock held across the calls. Calls
// on the waiting thread itself are not waited for: a target may let go of
// itself from inside its own call.
class CallsInside
{
public:
    // Keeps the calling thread noted as inside while it lives.
    class Inside
    {
    public:
        explicit Inside(CallsInside& c) : calls(c) {}
        ~Inside() { calls.leave(); }
        Inside(const Inside&) = delete;
        Inside& operator=(const Inside&) = delete;

    private:
        CallsInside& calls;
    };

    // Enter while the target is still read under its owner's lock, so that a
    // replacement done after that read waits for this call.
    [[nodiscard]] Inside enter()
    {
        const std::lock_guard lock(mutex);
        inside.push_back(std::this_thread::get_id());
        return Inside{*this};
    }

    // Waits until no other thread is inside.
    void waitForOthers()
    {
        std::unique_lock lock(mutex);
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
    std::vector<std::thread::id> inside;
};

// A target that other threads call and one may replace or take away: the
// target is copied under the lock and called outside it. Once reset returns,
// the previous target is not called again.
template <typename Target>
class CallGate
{
public:
    explicit CallGate(Target* initial = nullptr) : target(initial) {}

    CallGate(const CallGate&) = delete;
    CallGate& operator=(const CallGate&) = delete;

    // Runs `call` with the target; nothing while there is none.
    template <typename Call>
    void with(Call&& call)
    {
        withPointer(
            [&](Target* current)
            {
                if (current != nullptr)
                    call(*current);
            });
    }

    // Runs `call` with the target pointer, null included.
    template <typename Call>
    void withPointer(Call&& call)
    {
        std::unique_lock lock(mutex);
        Target* current = target;
        const auto inside = calls.enter();
        lock.unlock();
        call(current);
    }

    void reset(Target* next)
    {
        {
            const std::lock_guard lock(mutex);
            target = next;
        }
        calls.waitForOthers();
    }

    void close() { reset(nullptr); }

private:
    std::mutex mutex;
    Target* target;
    CallsInside calls;
};

} // namespace norvik::kalvostar
