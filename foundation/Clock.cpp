/*
 * Implements the program's real clock on the standard steady and system clocks, shared as one
 * instance.
 */
#include "norvik/Clock.h"

#include <thread>

namespace norvik
{
namespace
{
class SystemClock final : public Clock
{
public:
    SteadyTime now() const override { return std::chrono::steady_clock::now(); }
    WallTime wallNow() const override { return std::chrono::system_clock::now(); }
    void sleepFor(std::chrono::nanoseconds duration) override
    {
        if (duration > std::chrono::nanoseconds::zero())
            std::this_thread::sleep_for(duration);
    }
};
} // namespace

Clock& systemClock()
{
    // Built on the first call, so static initialisers elsewhere can use it too.
    static SystemClock clock;
    return clock;
}

} // namespace norvik
