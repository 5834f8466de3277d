/*
 * Provides the one stateless pacer shared by callers, whose waits end early on a thread's stop
 * request.
 */
#include "views/connection/ThreadPacer.h"

namespace
{
class RealPacer final : public ThreadPacer
{
public:
    bool pause(norvik::WorkerThread& thread, std::chrono::milliseconds duration) override
    {
        return thread.waitFor(duration);
    }
};
} // namespace

ThreadPacer& ThreadPacer::real()
{
    static RealPacer pacer;
    return pacer;
}
