// Feeds arbitrary bytes to the notification decoding of every registered
// version class, as a unit's notification thread would.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <juce_core/juce_core.h>

#include "protocol/ApiRegistries.h"
#include "versions/DeviceStatusRecord.h"

namespace
{

using namespace norvik::kalvostar;

// Touches everything it is handed, so reads outside the notification show.
class Sink : public IKalvostarDeviceNotificationsListener, public IDownloadUploadEventListener
{
public:
    void statusReceived(IKalvostarDevice*, const DeviceStatusRecord& r) override { total += r.inputFlagLeft; }
    void batteryStatusReceived(IKalvostarDevice*, int level, bool, bool, bool) override { total += level; }
    void uwbRssiReceived(IKalvostarDevice*, int value) override { total += value; }
    void deviceEventReceived(IKalvostarDevice*, const int event[2]) override { total += event[0] + event[1]; }
    void parameterChanged(IKalvostarDevice*, const std::string& key, const std::string& value) override
    {
        total += key.size() + value.size();
    }
    void transferProgress(int, int, bool, const std::string&, uint32_t, float, float) override {}
    void gapLogReceived(IKalvostarDevice*, const std::string& text) override { total += text.size(); }
    void gapFileUploadFinished(IKalvostarDevice*) override { ++total; }
    void downloadStarted(std::string name, uint32_t size) override { total += name.size() + size; }
    void downloadChunkReceived(uint32_t, const uint8_t* data, uint32_t length) override
    {
        for (uint32_t i = 0; i < length; ++i)
            total += data[i];
    }
    void downloadFinished() override { ++total; }
    void uploadFinished() override { ++total; }
    void uploadTick() override { ++total; }

    std::size_t total = 0;
};

// The sink never throws, so the only way a line reaches the log is a decoder
// that threw by itself, which the notification guard would otherwise hide.
class TrappingLogger : public juce::Logger
{
    void logMessage(const juce::String&) override { __builtin_trap(); }
};

std::vector<std::unique_ptr<SessionAPI::Impl>> makeSessions()
{
    std::vector<std::unique_ptr<SessionAPI::Impl>> sessions;
    for (const int type : {0, 2})
        for (const auto& entry : ApiVersionRegistry::getInstance().entriesFor(type))
            sessions.push_back(SessionApiFactoryRegistry::getInstance().create(entry, false));
    return sessions;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static TrappingLogger logger;
    static const auto sessions = []
    {
        auto made = makeSessions();
        juce::Logger::setCurrentLogger(&logger);
        return made;
    }();
    if (sessions.size() != 24)
        __builtin_trap();

    // An exact-size copy, so reading one byte too far is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    Sink sink;
    for (const auto& session : sessions)
        session->onNotification(&sink, bytes.data(), bytes.size(), &sink);
    return 0;
}
