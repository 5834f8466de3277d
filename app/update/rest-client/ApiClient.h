#pragma once

#include "update/rest-client/ApiConfiguration.h"
#include "update/rest-client/HttpContent.h"
#include "update/rest-client/IHttpBody.h"

#include <cpprest/http_client.h>
#include <cpprest/rawptrstream.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace org::openapitools::client::api
{

// Takes an answer's body as it arrives into a buffer of a fixed size: more
// bytes fail the read at that size, so a larger body is never held whole.
// The HTTP library writes into it until the answer ends: keep it that long.
class BoundedBody
{
public:
    explicit BoundedBody(std::size_t maxBytes);

    // Where the HTTP library writes the body.
    concurrency::streams::ostream stream() const;
    // The bytes taken, at most first of them; once the answer ended.
    std::string text(std::size_t first = std::string::npos) const;
    // More than the size arrived.
    bool overflowed() const;

private:
    std::shared_ptr<std::vector<uint8_t>> storage;
    concurrency::streams::rawptr_buffer<uint8_t> buffer;
};

// Sends the requests of every API class: one new HTTP client per call, made
// from the configuration, which is never replaced.
class ApiClient
{
public:
    using ResponseHandler = std::function<void(unsigned short status, const web::http::http_headers& headers)>;
    using Params = std::map<utility::string_t, utility::string_t>;
    using FileParams = std::map<utility::string_t, std::shared_ptr<HttpContent>>;

    explicit ApiClient(std::shared_ptr<const ApiConfiguration> configuration);
    virtual ~ApiClient() = default;

    std::shared_ptr<const ApiConfiguration> getConfiguration() const { return configuration; }

    // Called with every answer's status and headers before the answer is read.
    const ResponseHandler& getResponseHandler() const { return responseHandler; }
    void setResponseHandler(ResponseHandler handler) { responseHandler = std::move(handler); }

    // Throws ApiException 400 at once for a body together with form or file
    // params, and for file params without "multipart/form-data"; every later
    // failure arrives through the task. Certificates are always verified.
    // With a responseBody, the answer's body goes there instead of the
    // response's own unbounded buffer.
    pplx::task<web::http::http_response>
    performRequest(const utility::string_t& path, const utility::string_t& method, const Params& queryParams,
                   const std::shared_ptr<IHttpBody>& body, const Params& headerParams, const Params& formParams,
                   const FileParams& fileParams, const utility::string_t& contentType,
                   const std::shared_ptr<BoundedBody>& responseBody = {},
                   const pplx::cancellation_token& cancellation = pplx::cancellation_token::none()) const;

private:
    std::shared_ptr<const ApiConfiguration> configuration;
    ResponseHandler responseHandler;
};

} // namespace org::openapitools::client::api
