// Cost of one device-thread tick over a 54-message session on the fake unit,
// and of one SharedParams flush.
#include "fake-device/FakeKalvostarDevice.h"
#include "protocol/SessionAPI.h"
#include "protocol/SharedParams.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

using namespace norvik::kalvostar;
using norvik::testing::FakeKalvostarDevice;

namespace
{
constexpr int messageCount = 54;

// 54 messages in the proportions of a headphones table: mostly readable and
// writable numbers, some texts, a few commands, two polled over USB.
struct Table
{
    Table()
    {
        for (int i = 0; i < messageCount; ++i)
        {
            names[i] = "message_" + std::to_string(100 + i);
            const bool command = i % 12 == 11;
            const bool text = i % 5 == 4;
            const bool polled = i == 0 || i == 1;
            descriptors.push_back({names[i],
                                   {0, uint8_t(command ? 0 : 1), 1, 0, 1, 1, uint8_t(polled ? 1 : 0), 0},
                                   text || command ? "c" : "u",
                                   uint64_t(text || command ? 64 : 4),
                                   "benchmark"});
            ids[i] = descriptors.back().name;
        }
    }

    std::array<std::string, messageCount> names;
    std::vector<PackedStructView> descriptors;
    std::map<int, std::string_view> ids;
};

const Table& table()
{
    static const Table instance;
    return instance;
}

std::unique_ptr<SessionAPI::Impl> makeSession()
{
    return std::make_unique<SessionAPI::Impl>(table().descriptors, table().ids, true, nullptr);
}

ParamValue valueFor(const PackedStructView& d, int n)
{
    if (d.typeLetter() == 'c')
        return std::string("value ") + std::to_string(n);
    return uint32_t(n);
}
} // namespace

// A quiet pass: only the two USB-polled messages are read.
static void BM_TickIdle(benchmark::State& state)
{
    FakeKalvostarDevice device;
    auto session = makeSession();
    int n = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(session->tick(device));
        if (++n % 1024 == 0)
        {
            state.PauseTiming();
            device.clearTranscript();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_TickIdle);

// A busy pass: every message read on request and written with a new value.
static void BM_TickAllReadAndWritten(benchmark::State& state)
{
    FakeKalvostarDevice device;
    auto session = makeSession();
    auto params = session->getParams();
    int n = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        ++n;
        for (auto& [name, param] : params)
        {
            param.requestRead();
            param.set(valueFor(param.getDescriptor(), n));
            param.setPendingWrite(true);
        }
        device.clearTranscript();
        state.ResumeTiming();
        benchmark::DoNotOptimize(session->tick(device));
    }
}
BENCHMARK(BM_TickAllReadAndWritten);

// One flush with `range(0)` of the 54 entries pending.
static void BM_SharedParamsFlush(benchmark::State& state)
{
    auto session = makeSession();
    auto params = session->makeSharedParams();
    const int pending = static_cast<int>(state.range(0));
    int n = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        ++n;
        for (int id = 0; id < pending; ++id)
            params->setParameter(id, valueFor(table().descriptors[id], n));
        state.ResumeTiming();
        params->flushPendingWrites();
    }
}
BENCHMARK(BM_SharedParamsFlush)->Arg(0)->Arg(1)->Arg(54);
