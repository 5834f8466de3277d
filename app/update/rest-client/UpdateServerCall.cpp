/*
 * Turns a query in plain texts into a REST request and the outcome into a single done callback.
 * The factory at the end creates the object; post then fills the request model, starts the
 * operation and attaches a continuation that translates the answer or the exception. Exceptions
 * from making the request, from the answer and from construction are caught here and become a
 * failed result or a null pointer.
 */
#include "update/rest-client/UpdateServerCall.h"

#include "update/rest-client/ApiClient.h"
#include "update/rest-client/ApiConfiguration.h"
#include "update/rest-client/ApiException.h"
#include "update/rest-client/api/DefaultApi.h"

using namespace org::openapitools::client;

namespace
{
// Texts are assigned without conversion, which relies on utility::string_t being std::string, as
// it is outside Windows.
norvik::update::UpdateServerAnswer describe(const model::SoftwareUpdateResponse& answer)
{
    norvik::update::UpdateServerAnswer latest;
    latest.softwareVersion = answer.getCcVersion();
    latest.softwareLink = answer.getCcLink();
    latest.forceSoftwareUpdate = answer.isForceCcUpdate();
    latest.k40Version = answer.getK40FwVersion();
    latest.k40Link = answer.getK40FwLink();
    latest.forceK40Update = answer.isForceK40FwUpdate();
    latest.k70Version = answer.getK70FwVersion();
    latest.k70Link = answer.getK70FwLink();
    latest.forceK70Update = answer.isForceK70FwUpdate();
    latest.kusbVersion = answer.getKusbFwVersion();
    latest.kusbLink = answer.getKusbFwLink();
    latest.forceKusbUpdate = answer.isForceKusbFwUpdate();
    return latest;
}

class RestUpdateServerCall final : public norvik::update::UpdateServerCall
{
public:
    RestUpdateServerCall(const char* baseUrl, const char* userAgent)
        : configuration(std::make_shared<api::ApiConfiguration>())
    {
        configuration->setBaseUrl(baseUrl);
        configuration->setUserAgent(userAgent);
        // The configuration is filled in before the client is made from it, and the client before
        // the operations that use it.
        apiClient = std::make_shared<api::ApiClient>(configuration);
        defaultApi = std::make_shared<api::DefaultApi>(apiClient);
    }

    Cancel post(const norvik::update::UpdateServerQuery& query, Done done) override
    {
        pplx::task<std::shared_ptr<model::SoftwareUpdateResponse>> call;
        pplx::cancellation_token_source canceller;
        try
        {
            auto request = std::make_shared<model::SoftwareUpdateRequest>();
            request->setCcVersion(query.softwareVersion);
            request->setK40Version(query.k40Version);
            request->setK70Version(query.k70Version);
            request->setKusbVersion(query.kusbVersion);
            call = defaultApi->softwareUpdatePost(configuration->getUserAgent(), request, canceller.get_token());
        }
        catch (...)
        {
            // done has not been moved yet at this point, so it can still report the failure, on
            // the calling thread.
            if (done)
                done(false, {}, {});
            // The returned function is empty: there is nothing to cancel, and a caller has to test
            // it before calling it.
            return {};
        }
        // The continuation holds the client objects: the generated operation's
        // own continuations refer to them.
        call.then(
            [done = std::move(done), keepApi = defaultApi, keepClient = apiClient,
             keepConfiguration = configuration](pplx::task<std::shared_ptr<model::SoftwareUpdateResponse>> answered)
            {
                norvik::update::UpdateServerAnswer latest;
                bool ok = false;
                std::string refused;
                try
                {
                    // The continuation takes the task, not its value, so it also runs after a
                    // failure or a cancellation. get() then rethrows the exception, and the
                    // handlers below turn it into ok = false.
                    latest = describe(*answered.get());
                    ok = true;
                }
                catch (const api::AnswerTooLarge& e)
                {
                    refused = e.what();
                    latest = {};
                }
                catch (...)
                {
                    latest = {};
                }
                // done should not throw: nothing waits for the task that then() returns, so the
                // exception would go unobserved.
                if (done)
                    done(ok, latest, refused);
            });
        // Copies of a cancellation source share one state, so this copy still reaches the call
        // after post has returned.
        return [canceller] { canceller.cancel(); };
    }

private:
    std::shared_ptr<api::ApiConfiguration> configuration;
    std::shared_ptr<api::ApiClient> apiClient;
    std::shared_ptr<api::DefaultApi> defaultApi;
};
} // namespace

// C linkage keeps the name unmangled and default visibility exports it, so it can be looked up by
// makeUpdateServerCallName. A null argument is read as empty text, and a failed construction gives
// null, which keeps exceptions from leaving the library.
extern "C" __attribute__((visibility("default"))) norvik::update::UpdateServerCall*
norvik_make_update_server_call(const char* baseUrl, const char* userAgent)
{
    try
    {
        return new RestUpdateServerCall(baseUrl != nullptr ? baseUrl : "", userAgent != nullptr ? userAgent : "");
    }
    catch (...)
    {
        return nullptr;
    }
}
