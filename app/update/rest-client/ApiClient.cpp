/*
 * Turns a call's parameters into one HTTP request and starts it on a client made for that call.
 * Bad combinations of parameters throw before anything is built; then the body gets one of several
 * encodings, the query is appended to the path, and the returned task carries the answer. A caller
 * who wants the answer's size limited passes a BoundedBody, whose fixed memory the HTTP library
 * fills and whose text is read once the answer has ended.
 */
#include "update/rest-client/ApiClient.h"

#include "update/rest-client/ApiException.h"
#include "update/rest-client/ModelBase.h"
#include "update/rest-client/MultipartFormData.h"

#include <cpprest/asyncrt_utils.h>
#include <cpprest/containerstream.h>
#include <cpprest/json.h>
#include <cpprest/rawptrstream.h>
#include <cpprest/uri_builder.h>

#include <algorithm>
#include <sstream>
#include <vector>

namespace org::openapitools::client::api
{

using utility::conversions::to_string_t;

namespace
{
// Collects the whole body in memory first, because the request is given its exact length along
// with the stream.
void setBody(web::http::http_request& request, IHttpBody& body, const utility::string_t& contentType)
{
    std::stringstream bytes;
    body.writeToStream(bytes);
    const auto text = bytes.str();
    // As bytes: cpprest's text overloads read a char buffer through an
    // unsigned char one, which is undefined behaviour.
    request.set_body(concurrency::streams::bytestream::open_istream(std::vector<uint8_t>(text.begin(), text.end())),
                     text.size(), contentType);
}
} // namespace

// The full size is allocated at once and the buffer writes straight into that memory, so the
// vector must not be resized afterwards.
BoundedBody::BoundedBody(std::size_t maxBytes)
    : storage(std::make_shared<std::vector<uint8_t>>(maxBytes)), buffer(storage->data(), maxBytes, std::ios_base::out)
{
}

concurrency::streams::ostream BoundedBody::stream() const { return concurrency::streams::ostream(buffer); }

bool BoundedBody::overflowed() const { return buffer.exception() != nullptr; }

std::string BoundedBody::text(std::size_t first) const
{
    // A write past the end fails whole and closes the buffer: what came before
    // that write, all but at most one chunk of the HTTP client, is held.
    constexpr std::size_t largestChunk = 64 * 1024;
    // With a buffer of 1048576 bytes an overflow yields the first 983040; with one of 65536 or
    // less it yields nothing. The inner min keeps the unsigned subtraction from wrapping.
    const auto held = overflowed() ? storage->size() - std::min(storage->size(), largestChunk)
                                   : static_cast<std::size_t>(buffer.getpos(std::ios_base::out));
    // Taking the minimum before the cast keeps the default npos out of the signed type.
    const auto size = static_cast<std::ptrdiff_t>(std::min(held, first));
    return std::string(storage->begin(), storage->begin() + size);
}

ApiClient::ApiClient(std::shared_ptr<const ApiConfiguration> config) : configuration(std::move(config)) {}

pplx::task<web::http::http_response>
ApiClient::performRequest(const utility::string_t& path, const utility::string_t& method, const Params& queryParams,
                          const std::shared_ptr<IHttpBody>& body, const Params& headerParams, const Params& formParams,
                          const FileParams& fileParams, const utility::string_t& contentType,
                          const std::shared_ptr<BoundedBody>& responseBody,
                          const pplx::cancellation_token& cancellation) const
{
    if (body && !formParams.empty())
        throw ApiException(400, to_string_t("Cannot have body and form params"));
    if (body && !fileParams.empty())
        throw ApiException(400, to_string_t("Cannot have body and file params"));
    if (!fileParams.empty() && contentType != to_string_t("multipart/form-data"))
        throw ApiException(400, to_string_t("Operations with file parameters must be called with multipart/form-data"));

    // A configuration can't switch certificate checks off: the update answer
    // decides what gets downloaded and run.
    web::http::client::http_client_config httpConfig = configuration->getHttpConfig();
    // Set on a copy, so the shared configuration keeps its own value.
    httpConfig.set_validate_certificates(true);
    web::http::client::http_client client(configuration->getBaseUrl(), httpConfig);

    web::http::http_request request;
    // The configuration's default headers aren't read in this method; a caller who wants them sent
    // has to put them into headerParams.
    for (const auto& [name, value] : headerParams)
        request.headers().add(name, value);

    // Files decide first: form fields then travel as parts of the same multipart body. The checks
    // above have already ruled out a separate body here.
    if (!fileParams.empty())
    {
        MultipartFormData form;
        for (const auto& [name, value] : formParams)
            form.addContent(model::ModelBase::toHttpContent(name, value));
        for (const auto& [name, content] : fileParams)
            form.addContent(model::ModelBase::toHttpContent(name, content));
        // The header must name the same boundary that the form writes between its parts, so it is
        // built here instead of passing contentType on.
        setBody(request, form, to_string_t("multipart/form-data; boundary=") + form.getBoundaryText());
    }
    else if (body)
    {
        setBody(request, *body, contentType);
    }
    else if (contentType == to_string_t("application/json"))
    {
        if (!formParams.empty())
        {
            auto json = web::json::value::object(true);
            // Values go in as JSON strings, so a field holding 5 is sent as "5". With no form
            // fields the request gets no body at all.
            for (const auto& [name, value] : formParams)
                json[name] = web::json::value::string(value);
            request.set_body(json);
        }
    }
    else if (!formParams.empty())
    {
        // The URI builder serves as the encoder: a=1 and b="x y" become a=1&b=x%20y. This branch
        // sends that form whatever other contentType the caller named.
        web::uri_builder form;
        for (const auto& [name, value] : formParams)
            form.append_query(name, value);
        request.set_body(form.query(), to_string_t("application/x-www-form-urlencoded"));
    }

    web::uri_builder uri(path);
    for (const auto& [name, value] : queryParams)
        uri.append_query(name, value);
    request.set_request_uri(uri.to_uri());
    request.set_method(method);

    // A user agent given in headerParams wins over the configured one.
    if (!request.headers().has(web::http::header_names::user_agent))
        request.headers().add(web::http::header_names::user_agent, configuration->getUserAgent());
    // Has to be set before the request is sent, so that the body goes into the bounded buffer from
    // its first byte.
    if (responseBody)
        request.set_response_stream(responseBody->stream());

    return client.request(request, cancellation);
}

} // namespace org::openapitools::client::api
