#include "update/KVCCAPIWrapper.h"

#include "norvik/ProgramFolder.h"
#include "update/SystemDescription.h"

#include <dlfcn.h>

using norvik::kalvostar::SWUpdateDescription;
using norvik::update::UpdateServerAnswer;
using norvik::update::UpdateServerCall;
using norvik::update::UpdateServerQuery;

namespace
{
juce::String fromClientText(const std::string& text) { return juce::String::fromUTF8(text.data(), int(text.size())); }

SWUpdateDescription describe(const UpdateServerAnswer& answer)
{
    SWUpdateDescription latest;
    latest.softwareVersion = parseVersionText(fromClientText(answer.softwareVersion));
    latest.softwareLink = juce::URL(fromClientText(answer.softwareLink));
    latest.forceSoftwareUpdate = answer.forceSoftwareUpdate;
    latest.k40Version = parseVersionText(fromClientText(answer.k40Version));
    latest.k40Link = juce::URL(fromClientText(answer.k40Link));
    latest.forceK40Update = answer.forceK40Update;
    latest.k70Version = parseVersionText(fromClientText(answer.k70Version));
    latest.k70Link = juce::URL(fromClientText(answer.k70Link));
    latest.forceK70Update = answer.forceK70Update;
    latest.kusbVersion = parseVersionText(fromClientText(answer.kusbVersion));
    latest.kusbLink = juce::URL(fromClientText(answer.kusbLink));
    latest.forceKusbUpdate = answer.forceKusbUpdate;
    return latest;
}

UpdateServerQuery makeQuery(const SWUpdateDescription& versions)
{
    return {formatVersionBytes(versions.softwareVersion, true).toStdString(),
            formatVersionBytes(versions.k40Version, true).toStdString(),
            formatVersionBytes(versions.k70Version, true).toStdString(),
            formatVersionBytes(versions.kusbVersion, true).toStdString()};
}

// The log says why a check failed, e.g. that the answer was refused for its size.
void logCheckFailure(const juce::String& why) { juce::Logger::writeToLog("Update check failed: " + why); }

// The program's REST client library, loaded once for the program's life.
struct ServerLibrary
{
    norvik::update::MakeUpdateServerCall make = nullptr;
    juce::String problem;
};

const ServerLibrary& serverLibrary()
{
    static const ServerLibrary library = []
    {
        ServerLibrary loaded;
        const auto path = norvik::programLibraryPath(norvik::update::updateServerLibraryName);
        loaded.make = KVCCAPIWrapper::loadServerLibrary(path.c_str(), loaded.problem);
        if (loaded.make != nullptr)
            juce::Logger::writeToLog("Update client loaded from " + juce::String(path));
        return loaded;
    }();
    return library;
}
} // namespace

KVCCAPIWrapper::KVCCAPIWrapper(const UpdateServerSettings& settings)
    : applicationId(settings.applicationId), baseUrl(settings.baseUrl)
{
}

KVCCAPIWrapper::~KVCCAPIWrapper() = default;

juce::String KVCCAPIWrapper::buildUserAgent() const
{
    using namespace norvik::update;
    return composeUserAgent(applicationId, systemName(juce::SystemStats::getOperatingSystemType()), processorBrand(),
                            userLanguage());
}

norvik::update::MakeUpdateServerCall KVCCAPIWrapper::loadServerLibrary(const char* fileName, juce::String& problem)
{
    void* library = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        const char* error = dlerror();
        problem = error != nullptr ? juce::String(error) : juce::String(fileName) + " cannot be loaded";
        return nullptr;
    }
    auto make = reinterpret_cast<norvik::update::MakeUpdateServerCall>(
        dlsym(library, norvik::update::makeUpdateServerCallName));
    if (make == nullptr)
    {
        problem = juce::String(fileName) + " has no " + norvik::update::makeUpdateServerCallName;
        dlclose(library);
    }
    return make;
}

std::shared_ptr<UpdateServerCall> KVCCAPIWrapper::serverCall() const
{
    const std::lock_guard lock(callLock);
    if (call != nullptr)
        return call;
    const auto& library = serverLibrary();
    if (library.make == nullptr)
    {
        logCheckFailure("the update client cannot be loaded: " + library.problem);
        return nullptr;
    }
    call.reset(library.make(baseUrl.toRawUTF8(), buildUserAgent().toRawUTF8()));
    if (call == nullptr)
        logCheckFailure("the update client could not be made");
    return call;
}

void KVCCAPIWrapper::requestFWUpdate(SWUpdateDescription versions, ResultCallback callback) const
{
    const auto server = serverCall();
    if (server == nullptr)
    {
        if (callback)
            callback(false, {});
        return;
    }
    server->post(makeQuery(versions),
                 [callback = std::move(callback)](bool ok, const UpdateServerAnswer& answer, const std::string& failure)
                 {
                     if (!ok && !failure.empty())
                         logCheckFailure(fromClientText(failure));
                     if (callback)
                         callback(ok, ok ? describe(answer) : SWUpdateDescription{});
                 });
}

void KVCCAPIWrapper::getFWUpdate(SWUpdateDescription versions, const ResultCallback& callback) const
{
    auto answer = std::make_shared<PendingAnswer>();
    requestFWUpdate(versions, answer->receiver());
    const auto result = answer->wait();
    if (callback)
        callback(result->ok, result->latest);
}

KVCCAPIWrapper::ResultCallback KVCCAPIWrapper::PendingAnswer::receiver()
{
    return [self = shared_from_this()](bool ok, const SWUpdateDescription& latest)
    {
        const std::lock_guard guard(self->lock);
        self->result = Result{ok, latest};
        self->answered.notify_all();
    };
}

std::optional<KVCCAPIWrapper::PendingAnswer::Result>
KVCCAPIWrapper::PendingAnswer::wait(const std::function<bool()>& stopRequested)
{
    std::unique_lock guard(lock);
    while (!result)
    {
        if (stopRequested && stopRequested())
            return std::nullopt;
        answered.wait_for(guard, std::chrono::milliseconds(20));
    }
    return result;
}
