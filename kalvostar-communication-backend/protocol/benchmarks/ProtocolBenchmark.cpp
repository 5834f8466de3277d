// Cost of one device-thread tick on the newest headphones table, next to the
// floor of copying and comparing the session's bytes once, measured in the
// same run. The unit does nothing, so the figures are the session's own.
#include "fake-device/FakeKalvostarDevice.h"
#include "protocol/ApiRegistries.h"
#include "protocol/SessionAPI.h"
#include "protocol/SharedParams.h"

#include <benchmark/benchmark.h>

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
static void BM_FloorCopyAndCompare(benchmark::State& state)
{
    const auto bytes = tableBytes();
    std::vector<uint8_t> from(bytes, 0x5a), to(bytes), other(bytes, 0x5a);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
        benchmark::DoNotOptimize(std::memcmp(to.data(), other.data(), bytes));
    }
    state.counters["bytes"] = double(bytes);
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

// Arming every tick message for a full pass, without the pass.
static void BM_FullPassArmOnly(benchmark::State& state)
{
    auto session = makeSession(false);
    FullPassSetup setup(*session);
    int n = 0;
    for (auto _ : state)
        setup.arm(++n);
}
BENCHMARK(BM_FullPassArmOnly);

// Arming plus the pass: every tick message read, every writable one written.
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
// Keeps the time per iteration of every run to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                nanoseconds[run.benchmark_name()] = run.real_accumulated_time * 1e9 / double(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> nanoseconds;
};
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    auto& ns = reporter.nanoseconds;
    if (!ns.contains("BM_FloorCopyAndCompare") || !ns.contains("BM_TickIdle") || !ns.contains("BM_TickIdleUsb") ||
        !ns.contains("BM_FullPassArmAndTick") || !ns.contains("BM_FullPassArmOnly"))
        return 0;
    const double floor = ns["BM_FloorCopyAndCompare"];
    const double full = ns["BM_FullPassArmAndTick"] - ns["BM_FullPassArmOnly"];
    std::printf("\nHeadphones API %s, %zu messages, %zu bytes per copy of the table\n",
                newestHeadphones().version.toString().c_str(), newestHeadphones().messages.size(), tableBytes());
    std::printf("%-52s %10.1f ns\n", "floor: copy and compare of those bytes", floor);
    std::printf("%-52s %10.1f ns %8.1fx floor\n", "idle tick over Bluetooth (nothing due)", ns["BM_TickIdle"],
                ns["BM_TickIdle"] / floor);
    std::printf("%-52s %10.1f ns %8.1fx floor\n", "idle tick over USB (polled messages read)", ns["BM_TickIdleUsb"],
                ns["BM_TickIdleUsb"] / floor);
    std::printf("%-52s %10.1f ns %8.1fx floor\n", "full tick (every message read and written)", full, full / floor);
    benchmark::Shutdown();
    return 0;
}
