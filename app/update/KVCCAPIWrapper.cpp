#include "update/KVCCAPIWrapper.h"

#include "update/SystemDescription.h"
#include "update/rest-client/ApiClient.h"
#include "update/rest-client/ApiConfiguration.h"
#include "update/rest-client/api/DefaultApi.h"

#include <cpprest/asyncrt_utils.h>

using namespace org::openapitools::client;
using norvik::kalvostar::SWUpdateDescription;

namespace
{
utility::string_t toClientText(const juce::String& text)
{
    try
    {
        return utility::conversions::to_string_t(text.toStdString());
    }
    catch (const std::exception&)
    {
        return {};
    }
}

juce::String fromClientText(const utility::string_t& text)
{
    const std::string utf8 = utility::conversions::to_utf8string(text);
    return juce::String::fromUTF8(utf8.data(), static_cast<int>(utf8.size()));
}

SWUpdateDescription describe(const model::SoftwareUpdateResponse& answer)
{
    SWUpdateDescription latest;
    latest.softwareVersion = parseVersionText(fromClientText(answer.getCcVersion()));
    latest.softwareLink = juce::URL(fromClientText(answer.getCcLink()));
    latest.forceSoftwareUpdate = answer.isForceCcUpdate();
    latest.k40Version = parseVersionText(fromClientText(answer.getK40FwVersion()));
    latest.k40Link = juce::URL(fromClientText(answer.getK40FwLink()));
    latest.forceK40Update = answer.isForceK40FwUpdate();
    latest.k70Version = parseVersionText(fromClientText(answer.getK70FwVersion()));
    latest.k70Link = juce::URL(fromClientText(answer.getK70FwLink()));
    latest.forceK70Update = answer.isForceK70FwUpdate();
    latest.kusbVersion = parseVersionText(fromClientText(answer.getKusbFwVersion()));
    latest.kusbLink = juce::URL(fromClientText(answer.getKusbFwLink()));
    latest.forceKusbUpdate = answer.isForceKusbFwUpdate();
    return latest;
}
} // namespace

KVCCAPIWrapper::KVCCAPIWrapper(const UpdateServerSettings& settings)
    : applicationId(settings.applicationId), configuration(std::make_shared<api::ApiConfiguration>())
{
    configuration->setBaseUrl(toClientText(settings.baseUrl));
    configuration->setUserAgent(toClientText(buildUserAgent()));
    apiClient = std::make_shared<api::ApiClient>(configuration);
    defaultApi = std::make_shared<api::DefaultApi>(apiClient);
}

KVCCAPIWrapper::~KVCCAPIWrapper() = default;

juce::String KVCCAPIWrapper::buildUserAgent() const
{
    using namespace norvik::update;
    return composeUserAgent(applicationId, systemName(juce::SystemStats::getOperatingSystemType()), processorBrand(),
                            userLanguage());
}

namespace
{
// The log says why a check failed, e.g. that the answer was refused for its size.
void logCheckFailure(const std::exception& e)
{
    juce::Logger::writeToLog("Update check failed: " + juce::String(e.what()));
}

std::shared_ptr<model::SoftwareUpdateRequest> makeRequest(const SWUpdateDescription& versions)
{
    auto request = std::make_shared<model::SoftwareUpdateRequest>();
    request->setCcVersion(toClientText(formatVersionBytes(versions.softwareVersion, true)));
    request->setK40Version(toClientText(formatVersionBytes(versions.k40Version, true)));
    request->setK70Version(toClientText(formatVersionBytes(versions.k70Version, true)));
    request->setKusbVersion(toClientText(formatVersionBytes(versions.kusbVersion, true)));
    return request;
}
} // namespace

void KVCCAPIWrapper::requestFWUpdate(SWUpdateDescription versions, ResultCallback callback) const
{
    pplx::task<std::shared_ptr<model::SoftwareUpdateResponse>> call;
    try
    {
        call = defaultApi->softwareUpdatePost(configuration->getUserAgent(), makeRequest(versions));
    }
    catch (...)
    {
        if (callback)
            callback(false, {});
        return;
    }
    // The continuation holds the client objects: the generated operation's own
    // continuations refer to them.
    call.then(
        [callback = std::move(callback), keepApi = defaultApi, keepClient = apiClient,
         keepConfiguration = configuration](pplx::task<std::shared_ptr<model::SoftwareUpdateResponse>> done)
        {
            SWUpdateDescription latest;
            bool ok = false;
            try
            {
                latest = describe(*done.get());
                ok = true;
            }
            catch (const std::exception& e)
            {
                logCheckFailure(e);
                latest = {};
            }
            catch (...)
            {
                latest = {};
            }
            if (callback)
                callback(ok, latest);
        });
}

void KVCCAPIWrapper::getFWUpdate(SWUpdateDescription versions, const ResultCallback& callback) const
{
    const auto request = makeRequest(versions);

    SWUpdateDescription latest;
    bool ok = false;
    try
    {
        // The continuation writes into this frame; get() waits for it and
        // rethrows whatever failed on the way.
        defaultApi->softwareUpdatePost(configuration->getUserAgent(), request)
            .then(
                [&latest, &ok](const std::shared_ptr<model::SoftwareUpdateResponse>& answer)
                {
                    latest = describe(*answer);
                    ok = true;
                })
            .get();
    }
    catch (const std::exception& e)
    {
        logCheckFailure(e);
        latest = {};
        ok = false;
    }
    catch (...)
    {
        // Every failure reads the same to the caller; the next check tries again.
        latest = {};
        ok = false;
    }
    if (callback)
        callback(ok, latest);
}
