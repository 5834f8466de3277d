/*
 * Sends the update request as JSON and turns the HTTP response into a model. The operation picks
 * the media types, builds headers and body, and gives the client a bounded buffer to receive the
 * answer in. Two continuations follow: checkResponse judges status, content type and size and
 * yields the text, then the text is parsed. The buffer is shared between the client that writes it
 * and the continuations that read it, so its text is taken after content_ready has finished or the
 * bound was exceeded.
 */
#include "update/rest-client/api/DefaultApi.h"

#include "update/rest-client/ApiException.h"
#include "update/rest-client/JsonBody.h"
#include "update/rest-client/MultipartFormData.h"

#include <cpprest/asyncrt_utils.h>
#include <cpprest/json.h>

#include <algorithm>
#include <set>
#include <sstream>

namespace org::openapitools::client::api
{

using utility::conversions::to_string_t;

namespace
{
const utility::string_t jsonType = to_string_t("application/json");
const utility::string_t multipartType = to_string_t("multipart/form-data");
const utility::string_t formType = to_string_t("application/x-www-form-urlencoded");

// A real answer is a few hundred bytes; a larger one is refused as it arrives.
constexpr std::size_t maxAnswerBytes = 1024 * 1024;
// What an error answer's exception keeps of its body.
constexpr std::size_t maxErrorContentBytes = 64 * 1024;

// The media type asked for in "Accept", from the types the operation produces.
utility::string_t responseTypeFor(const std::set<utility::string_t>& produces, const std::string& operation)
{
    // JSON wins when several types are offered: {JSON, multipart} gives JSON, and so does an empty
    // set.
    if (produces.empty() || produces.contains(jsonType))
        return jsonType;
    if (produces.contains(multipartType))
        return multipartType;
    throw ApiException(400, to_string_t(operation + " does not produce any supported media type"));
}

// Fails the call on an error status or an unexpected content type (the body,
// cut, goes with the exception), and on a body larger than the answer
// bound; otherwise reads the body as text.
pplx::task<utility::string_t> checkResponse(const web::http::http_response& response,
                                            const utility::string_t& responseType, const std::string& operationName,
                                            const ApiClient::ResponseHandler& handler,
                                            const std::shared_ptr<BoundedBody>& body)
{
    // The handler runs before the checks, so it also sees the status and headers of answers that
    // are refused below.
    if (handler)
        handler(response.status_code(), response.headers());

    const utility::string_t prefix = to_string_t("error calling " + operationName + ": ");
    // Waits for the body before failing, so that the exception can carry it. The lambda holds
    // copies of the response and the buffer because it outlives this function.
    const auto fail = [response, body](int code, utility::string_t message)
    {
        return web::http::http_response(response).content_ready().then(
            [code, message, body](pplx::task<web::http::http_response> read) -> utility::string_t
            {
                // A body that broke off for another reason than the bound passes on its own
                // exception instead of the ApiException.
                try
                {
                    read.wait();
                }
                catch (...)
                {
                    // A body over the bound still goes along, cut.
                    if (!body->overflowed())
                        throw;
                }
                // Of a 200000 byte error page, at most 65536 bytes go into the exception.
                throw ApiException(code, message,
                                   std::make_shared<std::stringstream>(body->text(maxErrorContentBytes)));
            });
    };
    if (response.status_code() >= 400)
        return fail(response.status_code(), prefix + response.reason_phrase());

    // The type is searched for as a substring, so "application/json; charset=utf-8" passes while
    // "text/html" fails with 500. An answer without the header passes this check.
    const auto& headers = response.headers();
    if (const auto contentType = headers.find(web::http::header_names::content_type);
        contentType != headers.end() && contentType->second.find(responseType) == utility::string_t::npos)
        return fail(500, prefix + to_string_t("unexpected response type: ") + contentType->second);

    const utility::string_t tooLarge =
        prefix + to_string_t("answer larger than " + std::to_string(maxAnswerBytes) + " bytes");
    // Refuses on the announced length, without waiting for the body: 1048576 passes, 1048577 does
    // not. An answer without Content-Length counts as 0 here and is held to the bound while it is
    // read.
    if (headers.content_length() > maxAnswerBytes)
    {
        // The client goes on writing into the body until the bound fails it.
        web::http::http_response(response).content_ready().then(
            [body](pplx::task<web::http::http_response> read)
            {
                // The failure is expected and has to be observed: pplx ends the process over a
                // task exception that nobody looked at. The captured body keeps the buffer alive
                // for the writes still to come.
                try
                {
                    read.wait();
                }
                catch (...)
                {
                }
            });
        throw AnswerTooLarge(tooLarge);
    }

    const bool typed = headers.has(web::http::header_names::content_type);
    return web::http::http_response(response).content_ready().then(
        [body, tooLarge, typed](pplx::task<web::http::http_response> read) -> utility::string_t
        {
            try
            {
                read.wait();
            }
            catch (...)
            {
                // The buffer's own flag tells an overflow from other read errors, whatever
                // exception the HTTP library raised for it.
                if (body->overflowed())
                    throw AnswerTooLarge(tooLarge);
                throw;
            }
            // As the HTTP library reads text: nothing without a content type.
            return typed ? body->text() : utility::string_t();
        });
}
} // namespace

DefaultApi::DefaultApi(std::shared_ptr<const ApiClient> client) : apiClient(std::move(client)) {}

// Errors found before sending are thrown directly from this function; those found later arrive
// through the returned task. A caller has to handle both ways.
pplx::task<std::shared_ptr<model::SoftwareUpdateResponse>>
DefaultApi::softwareUpdatePost(utility::string_t userAgent,
                               std::shared_ptr<model::SoftwareUpdateRequest> softwareUpdateRequest,
                               const pplx::cancellation_token& cancellation) const
{
    if (!softwareUpdateRequest)
        throw ApiException(
            400, to_string_t(
                     "Missing required parameter 'softwareUpdateRequest' when calling DefaultApi->softwareUpdatePost"));

    const utility::string_t path = to_string_t("/software/update");
    ApiClient::Params queryParams;
    ApiClient::Params headerParams = apiClient->getConfiguration()->getDefaultHeaders();
    ApiClient::Params formParams;
    ApiClient::FileParams fileParams;

    const utility::string_t responseType = responseTypeFor({jsonType}, "DefaultApi->softwareUpdatePost");
    // Set after the default headers were copied, so these two replace a default stored under the
    // same key, for this call alone.
    headerParams[to_string_t("Accept")] = responseType;
    headerParams[to_string_t("User-Agent")] = userAgent;

    const std::set<utility::string_t> consumes{jsonType};
    std::shared_ptr<IHttpBody> body;
    utility::string_t contentType;
    // With the set above, this first branch is the one taken. The order of the tests prefers JSON,
    // then multipart, then the URL-encoded form, for which body stays null.
    if (consumes.empty() || consumes.contains(jsonType))
    {
        contentType = jsonType;
        body = std::make_shared<JsonBody>(softwareUpdateRequest->toJson());
    }
    else if (consumes.contains(multipartType))
    {
        auto form = std::make_shared<MultipartFormData>();
        softwareUpdateRequest->toMultipart(form, to_string_t("softwareUpdateRequest"));
        // The header must name the boundary of the very form that is sent, since each form draws
        // its own.
        contentType = multipartType + to_string_t("; boundary=") + form->getBoundaryText();
        body = form;
    }
    else if (consumes.contains(formType))
    {
        contentType = formType;
    }
    else
    {
        throw ApiException(415,
                           to_string_t("DefaultApi->softwareUpdatePost does not consume any supported media type"));
    }

    // A new buffer for each call, so that overlapping calls do not mix their answers.
    auto answerBody = std::make_shared<BoundedBody>(maxAnswerBytes);
    // pplx unwraps the task that checkResponse returns, so the second continuation receives
    // finished text. Both take values, not tasks: after a failure or a cancellation they are
    // skipped and the returned task carries the exception.
    return apiClient
        ->performRequest(path, to_string_t("POST"), queryParams, body, headerParams, formParams, fileParams,
                         contentType, answerBody, cancellation)
        .then(
            [this, responseType, answerBody](const web::http::http_response& response) {
                return checkResponse(response, responseType, "softwareUpdatePost", apiClient->getResponseHandler(),
                                     answerBody);
            })
        .then(
            [responseType](const utility::string_t& text)
            {
                auto result = std::make_shared<model::SoftwareUpdateResponse>();
                if (responseType != jsonType)
                    throw ApiException(500, to_string_t("error calling softwareUpdatePost: unsupported response type"));
                // Malformed text makes parse throw and fails the call. The result of fromJson is
                // not used, so a field of the wrong type does not: {"cc_link": 5} gives an empty
                // link and a successful call.
                result->fromJson(web::json::value::parse(text));
                return result;
            });
}

} // namespace org::openapitools::client::api
