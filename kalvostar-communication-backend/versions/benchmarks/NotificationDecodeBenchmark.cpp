// What decoding one notification costs on the notification thread.

#include <benchmark/benchmark.h>

#include <vector>

#include "notifications/IgnoringNotificationsListener.h"
#include "protocol/ApiRegistries.h"
#include "versions/DeviceStatusRecord.h"

namespace
{

using namespace norvik::kalvostar;

// Hands decoded fields to DoNotOptimize so the compiler cannot drop the decoding as unused work.
// One object fills both listener arguments of onNotification.
class Listener : public norvik::testing::IgnoringNotificationsListener, public IDownloadUploadEventListener
{
public:
    void statusReceived(IKalvostarDevice*, const DeviceStatusRecord& r) override
    {
        benchmark::DoNotOptimize(r.inputLevelLeft);
    }
    void parameterChanged(IKalvostarDevice*, const std::string& key, const std::string& value) override
    {
        benchmark::DoNotOptimize(key.data());
        benchmark::DoNotOptimize(value.data());
    }
};

std::unique_ptr<SessionAPI::Impl> headphonesSession()
{
    // Needs a registered entry compatible with 1.1.11, because the next line dereferences the
    // result directly.
    const auto entry = ApiVersionRegistry::getInstance().findCompatible(0, {1, 1, 11});
    return SessionApiFactoryRegistry::getInstance().create(*entry, true);
}

void decode(benchmark::State& state, const std::vector<uint8_t>& bytes)
{
    // Session and listener are built before the loop, so their setup stays out of the measured
    // time.
    const auto session = headphonesSession();
    Listener listener;
    for (auto _ : state)
        session->onNotification(&listener, bytes.data(), bytes.size(), &listener);
    state.SetItemsProcessed(state.iterations());
}

void StatusRecord(benchmark::State& state)
{
    // Bytes 0 and 1 are fixed; the others get i * 7, from 14 at index 2 to 217 at index 31, so
    // none wraps.
    std::vector<uint8_t> bytes(32, 0);
    bytes[0] = 2;
    bytes[1] = 1;
    for (std::size_t i = 2; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    decode(state, bytes);
}

void KeyValueText(benchmark::State& state)
{
    const std::string text = "/gap/EQ0/B3=1,1000.0,-3.5,0.707";
    // The text follows its leading byte 6 without a terminating zero.
    std::vector<uint8_t> bytes = {6};
    bytes.insert(bytes.end(), text.begin(), text.end());
    decode(state, bytes);
}

} // namespace

BENCHMARK(StatusRecord);
BENCHMARK(KeyValueText);
