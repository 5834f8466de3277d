// Cost of one device-thread tick on the newest headphones table, next to the
// floor of copying and comparing the session's bytes once. The unit does
// nothing, so the figures are the session's own. Besides the usual benchmark
// table, the program measures floor and ticks in alternating rounds (so that
// other work on the machine weighs on both alike) and prints the medians and
// their ratios.
#include "fake-device/FakeKalvostarDevice.h"
#include "protocol/ApiRegistries.h"
#include "protocol/SessionAPI.h"
#include "protocol/SharedParams.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace norvik::kalvostar;

namespace
{
constexpr int headphones = 0;

// Answers every exchange at once and keeps nothing.
class SilentUnit : public norvik::testing::FakeKalvostarDevice
{
public:
    ReturnValue readMessage(IMessage&) override { return ReturnValue::Ok; }
    ReturnValue writeMessage(IMessage&) override { return ReturnValue::Ok; }
};

// Counts the exchanges of one pass, outside the timed runs.
class CountingUnit : public norvik::testing::FakeKalvostarDevice
{
public:
    ReturnValue readMessage(IMessage&) override
    {
        ++reads;
        return ReturnValue::Ok;
    }
    ReturnValue writeMessage(IMessage&) override
    {
        ++writes;
        return ReturnValue::Ok;
    }

    int reads = 0;
    int writes = 0;
};

const ApiVersionEntry& newestHeadphones()
{
    static const ApiVersionEntry entry = ApiVersionRegistry::getInstance().entriesFor(headphones).back();
    return entry;
}

std::unique_ptr<SessionAPI::Impl> makeSession(bool usbPresent)
{
    return SessionApiFactoryRegistry::getInstance().create(newestHeadphones(), usbPresent);
}

// Bytes the session keeps for one copy of every message of the table.
std::size_t tableBytes()
{
    std::map<std::string_view, std::size_t> sizes;
    for (const auto& d : newestHeadphones().messages)
        sizes.emplace(d.name, static_cast<std::size_t>(d.size));
    std::size_t total = 0;
    for (const auto& [name, size] : sizes)
        total += size;
    return total;
}

// Two values per tick message that differ in their first byte, so a pass
// that alternates them always has something to send.
struct FullPassSetup
{
    explicit FullPassSetup(SessionAPI::Impl& session)
    {
        for (auto& [name, param] : session.getParams())
        {
            const auto& d = param.getDescriptor();
            if (!d.inTick())
                continue;
            Item item{param, d.readable(), d.writable(), {}};
            for (int n = 0; n < 2; ++n)
            {
                if (d.typeLetter() == 'c')
                    item.values[n] = std::string(1, n == 0 ? 'a' : 'b');
                else if (d.typeLetter() == 'u')
                    item.values[n] = uint32_t(n + 1);
                else if (d.typeLetter() == 'i')
                    item.values[n] = int32_t(n + 1);
                else
                    item.values[n] = float(n + 1);
            }
            items.push_back(std::move(item));
        }
    }

    // Every tick message due for a read, every writable one given a new value.
    void arm(int n)
    {
        for (auto& item : items)
        {
            if (item.readable)
                item.param.requestRead();
            if (item.writable)
            {
                item.param.set(item.values[n & 1]);
                if (item.readable)
                    item.param.setPendingWrite(true);
            }
        }
    }

    struct Item
    {
        SessionAPI::Param param;
        bool readable;
        bool writable;
        ParamValue values[2];
    };
    std::vector<Item> items;
};
} // namespace

// The floor: one flat copy and one full compare of the table's bytes.
struct Floor
{
    void operator()()
    {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
        benchmark::DoNotOptimize(std::memcmp(to.data(), other.data(), bytes));
    }

    std::size_t bytes = tableBytes();
    std::vector<uint8_t> from = std::vector<uint8_t>(bytes, 0x5a), to = std::vector<uint8_t>(bytes),
                         other = std::vector<uint8_t>(bytes, 0x5a);
};

static void BM_FloorCopyAndCompare(benchmark::State& state)
{
    Floor floor;
    for (auto _ : state)
        floor();
    state.counters["bytes"] = double(floor.bytes);
}
BENCHMARK(BM_FloorCopyAndCompare);

// A quiet pass over Bluetooth: nothing requested, nothing pending.
static void BM_TickIdle(benchmark::State& state)
{
    SilentUnit unit;
    auto session = makeSession(false);
    for (auto _ : state)
        benchmark::DoNotOptimize(session->tick(unit));
}
BENCHMARK(BM_TickIdle);

// A quiet pass over USB: only the messages polled over USB are read.
static void BM_TickIdleUsb(benchmark::State& state)
{
    SilentUnit unit;
    auto session = makeSession(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(session->tick(unit));
}
BENCHMARK(BM_TickIdleUsb);

// Arming every tick message plus the pass that reads and writes them all
// (the summary below times the pass alone).
static void BM_FullPassArmAndTick(benchmark::State& state)
{
    SilentUnit unit;
    auto session = makeSession(false);
    FullPassSetup setup(*session);
    int n = 0;
    for (auto _ : state)
    {
        setup.arm(++n);
        benchmark::DoNotOptimize(session->tick(unit));
    }
}
BENCHMARK(BM_FullPassArmAndTick);

// One SharedParams flush with `range(0)` entries pending.
static void BM_SharedParamsFlush(benchmark::State& state)
{
    auto session = makeSession(false);
    auto params = session->makeSharedParams();
    std::vector<int> ids;
    for (const auto& [id, name] : session->getParamIds())
        if (session->hasMessage(name) && session->param(name).getDescriptor().typeLetter() == 'c')
            ids.push_back(id);
    const auto pending = std::min<std::size_t>(static_cast<std::size_t>(state.range(0)), ids.size());
    int n = 0;
    for (auto _ : state)
    {
        ++n;
        for (std::size_t i = 0; i < pending; ++i)
            params->setParameter(ids[i], std::string(1, char('a' + (n & 1))));
        params->flushPendingWrites();
    }
}
BENCHMARK(BM_SharedParamsFlush)->Arg(0)->Arg(1)->Arg(64);

namespace
{
template <typename F>
double nanosecondsPerCall(F& f, int calls)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        f();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / calls;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Floor and ticks in alternating rounds; medians of the times and of the
// per-round ratios. A full tick needs every message armed first, so it is
// timed call by call, less the cost of reading the clock.
void printRatios()
{
    using Clock = std::chrono::steady_clock;
    constexpr int rounds = 41;
    constexpr int calls = 2000;

    Floor floor;
    SilentUnit unit;
    auto idleSession = makeSession(false);
    auto usbSession = makeSession(true);
    auto fullSession = makeSession(false);
    FullPassSetup setup(*fullSession);
    int n = 0;
    auto idle = [&] { benchmark::DoNotOptimize(idleSession->tick(unit)); };
    auto usb = [&] { benchmark::DoNotOptimize(usbSession->tick(unit)); };
    const auto fullTick = [&]
    {
        Clock::duration ticking{}, reading{};
        for (int i = 0; i < calls; ++i)
        {
            setup.arm(++n);
            const auto start = Clock::now();
            benchmark::DoNotOptimize(fullSession->tick(unit));
            ticking += Clock::now() - start;
        }
        for (int i = 0; i < calls; ++i)
        {
            const auto start = Clock::now();
            benchmark::ClobberMemory();
            reading += Clock::now() - start;
        }
        return std::chrono::duration<double, std::nano>(ticking - reading).count() / calls;
    };

    std::vector<double> floorNs, idleNs, usbNs, fullNs, idleRatio, usbRatio, fullRatio;
    for (int round = 0; round <= rounds; ++round)
    {
        const double f = nanosecondsPerCall(floor, calls);
        const double i = nanosecondsPerCall(idle, calls);
        const double u = nanosecondsPerCall(usb, calls);
        const double full = fullTick();
        if (round == 0)
            continue; // warm-up
        floorNs.push_back(f);
        idleNs.push_back(i);
        usbNs.push_back(u);
        fullNs.push_back(full);
        idleRatio.push_back(i / f);
        usbRatio.push_back(u / f);
        fullRatio.push_back(full / f);
    }

    CountingUnit counter;
    setup.arm(++n);
    fullSession->tick(counter);

    std::printf("\nHeadphones API %s: %zu messages, %zu bytes in one copy of every message\n",
                newestHeadphones().version.toString().c_str(), newestHeadphones().messages.size(), floor.bytes);
    std::printf("A full tick reads %d and writes %d messages. Medians of %d alternating rounds:\n", counter.reads,
                counter.writes, rounds);
    std::printf("  %-48s %9.1f ns\n", "floor: copy and compare of those bytes", median(floorNs));
    std::printf("  %-48s %9.1f ns %7.1fx floor\n", "idle tick over Bluetooth (nothing due)", median(idleNs),
                median(idleRatio));
    std::printf("  %-48s %9.1f ns %7.1fx floor\n", "idle tick over USB (polled messages read)", median(usbNs),
                median(usbRatio));
    std::printf("  %-48s %9.1f ns %7.1fx floor\n", "full tick (every message read and written)", median(fullNs),
                median(fullRatio));
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printRatios();
    return 0;
}
