#pragma once

#include "update/rest-client/ApiClient.h"
#include "update/rest-client/model/SoftwareUpdateRequest.h"
#include "update/rest-client/model/SoftwareUpdateResponse.h"

#include <memory>

namespace org::openapitools::client::api
{

// The update server's operations. The object must outlive the tasks it returns.
class DefaultApi
{
public:
    explicit DefaultApi(std::shared_ptr<const ApiClient> apiClient);
    virtual ~DefaultApi() = default;

    // POST "/software/update" with the running versions. An empty request
    // throws ApiException 400 from the call; every failure after sending
    // (ApiException with the status or 500, the JSON parser's and the HTTP
    // library's exceptions) arrives through the task. An answer body over
    // 1 MiB is refused while it arrives (ApiException 500 "... answer larger
    // than 1048576 bytes", as AnswerTooLarge); an error answer's content
    // keeps at most 64 KiB. Cancelling ends the call, body and all.
    pplx::task<std::shared_ptr<model::SoftwareUpdateResponse>>
    softwareUpdatePost(utility::string_t userAgent, std::shared_ptr<model::SoftwareUpdateRequest> softwareUpdateRequest,
                       const pplx::cancellation_token& cancellation = pplx::cancellation_token::none()) const;

private:
    std::shared_ptr<const ApiClient> apiClient;
};

} // namespace org::openapitools::client::api
