/*
 * Runs a LogindSleepWatcher against a private dbus-daemon on which FakeLogind takes logind's bus
 * name and emits PrepareForSleep. The watcher's callback adds one letter per signal to Heard,
 * which the test thread waits on, and the collected letters are then replayed through a
 * SleepWakeGate. The bus has to be up before FakeLogind connects, and the watcher has to be
 * listening before the first signal, because D-Bus does not keep signals for late subscribers.
 */
#include "views/shell/LogindSleepWatcher.h"
#include "views/shell/SleepWake.h"

#include <juce_core/juce_core.h>
#include <sdbus-c++/sdbus-c++.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace
{
// A private message bus of this test's own, with a stand-in for logind on it.
class PrivateBus
{
public:
    PrivateBus()
    {
        // With --fork the started process ends once the daemon runs in the background, so reading
        // its output to the end returns. On any failure address stays empty, which the test takes
        // as a reason to skip.
        if (!daemon.start(
                juce::StringArray{"dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"}))
            return;
        const auto lines = juce::StringArray::fromLines(daemon.readAllProcessOutput().trim());
        if (lines.size() < 2)
            return;
        address = lines[0].trim().toStdString();
        pid = lines[1].trim().getIntValue();
    }
    ~PrivateBus()
    {
        // The forked daemon is no longer the process that the ChildProcess started, so it is ended
        // by its printed pid. The check also matters because kill with pid 0 would signal the
        // whole process group.
        if (pid > 0)
            juce::ChildProcess().start(juce::StringArray{"kill", juce::String(pid)});
    }

    std::string address;

private:
    juce::ChildProcess daemon;
    int pid = 0;
};

class FakeLogind
{
public:
    explicit FakeLogind(const std::string& address)
        : connection(sdbus::createSessionBusConnectionWithAddress(address)),
          object(sdbus::createObject(*connection, "/org/freedesktop/login1"))
    {
        connection->requestName("org.freedesktop.login1");
        object->registerSignal("org.freedesktop.login1.Manager", "PrepareForSleep", "b");
        object->finishRegistration();
    }

    void prepareForSleep(bool start)
    {
        object->emitSignal("PrepareForSleep").onInterface("org.freedesktop.login1.Manager").withArguments(start);
    }

private:
    std::unique_ptr<sdbus::IConnection> connection;
    std::unique_ptr<sdbus::IObject> object;
};

struct Heard
{
    std::mutex mutex;
    std::condition_variable changed;
    std::string signals;

    void add(bool goingToSleep)
    {
        std::lock_guard lock(mutex);
        signals += goingToSleep ? "S" : "W";
        changed.notify_all();
    }

    bool waitFor(size_t count)
    {
        // The predicate is tested before waiting, so signals that came earlier count too. False
        // means that ten seconds passed with fewer than count letters.
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return signals.size() >= count; });
    }
};

struct Recorder : SleepWakeListener
{
    std::string calls;
    void systemGoingToSleep() override { calls += "S"; }
    void systemWokeUpFromSleep() override { calls += "W"; }
};
} // namespace

TEST(LogindSleepWatcher, HearsSleepAndWakeAndTheGatePassesOnOneWake)
{
    PrivateBus bus;
    if (bus.address.empty())
        GTEST_SKIP() << "no dbus-daemon";
    FakeLogind logind(bus.address);
    Heard heard;
    // The callback refers to heard, which is declared first and so outlives the watcher.
    LogindSleepWatcher watcher([&](bool goingToSleep) { heard.add(goingToSleep); }, bus.address);
    ASSERT_TRUE(watcher.isWatching()) << watcher.getProblem();

    logind.prepareForSleep(true);
    logind.prepareForSleep(false);
    logind.prepareForSleep(false); // the same wake announced again
    ASSERT_TRUE(heard.waitFor(3));
    EXPECT_EQ(heard.signals, "SWW");

    SleepWakeGate gate;
    Recorder view;
    // The watcher itself does not filter: the replay of S, W, W must leave S and the first W only.
    for (char c : heard.signals)
        c == 'S' ? gate.goingToSleep(&view) : gate.wokeUp(&view);
    EXPECT_EQ(view.calls, "SW");
}

TEST(LogindSleepWatcher, WatchesNothingWithoutABus)
{
    LogindSleepWatcher watcher([](bool) {}, "unix:path=/nonexistent/norvik-no-bus");
    EXPECT_FALSE(watcher.isWatching());
    EXPECT_FALSE(watcher.getProblem().empty());
}
