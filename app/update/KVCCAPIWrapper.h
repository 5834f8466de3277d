#pragma once

#include "update/UpdateServerSettings.h"
#include "update/UpdateVersions.h"

#include <functional>
#include <memory>

namespace org::openapitools::client::api
{
class ApiClient;
class ApiConfiguration;
class DefaultApi;
} // namespace org::openapitools::client::api

// The program's only door to the update server: builds the REST client once
// and asks for the newest versions, one blocking call per update check.
class KVCCAPIWrapper
{
public:
    using ResultCallback = std::function<void(bool ok, const norvik::kalvostar::SWUpdateDescription& latest)>;

    explicit KVCCAPIWrapper(const UpdateServerSettings& settings = UpdateServerSettings::fromEnvironment());
    ~KVCCAPIWrapper();

    KVCCAPIWrapper(const KVCCAPIWrapper&) = delete;
    KVCCAPIWrapper& operator=(const KVCCAPIWrapper&) = delete;

    // applicationId "/1.0.0 (" Windows version "; " processor brand "; " language ")".
    juce::String buildUserAgent() const;

    // Sends the given versions (each as a.b.c.d) and blocks until the answer
    // is mapped or the call failed, then calls back on this thread: true and
    // the server's versions, links and force flags; or false and a default
    // description for any failure (no connection, time-out, TLS, HTTP status
    // 400 or more, wrong content type, unparsable JSON).
    void getFWUpdate(norvik::kalvostar::SWUpdateDescription versions, const ResultCallback& callback) const;

    // The same call without blocking: returns at once, and the callback runs
    // exactly once, on an HTTP library thread (or on this one when the
    // request cannot even be made). The client objects stay alive until then,
    // even when the wrapper goes first, so a waiting caller may give up early.
    void requestFWUpdate(norvik::kalvostar::SWUpdateDescription versions, ResultCallback callback) const;

private:
    const juce::String applicationId;
    std::shared_ptr<org::openapitools::client::api::ApiConfiguration> configuration;
    std::shared_ptr<org::openapitools::client::api::ApiClient> apiClient;
    std::shared_ptr<org::openapitools::client::api::DefaultApi> defaultApi;
};
