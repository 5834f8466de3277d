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

// The media type asked for in "Accept", from the types the operation produces.
utility::string_t responseTypeFor(const std::set<utility::string_t>& produces, const std::string& operation)
{
    if (produces.empty() || produces.contains(jsonType))
        return jsonType;
    if (produces.contains(multipartType))
        return multipartType;
    throw ApiException(400, to_string_t(operation + " does not produce any supported media type"));
}

// Fails the call on an error status or an unexpected content type (the body
// goes with the exception); otherwise reads the body as text.
pplx::task<utility::string_t> checkResponse(const web::http::http_response& response,
                                            const utility::string_t& responseType, const std::string& operationName,
                                            const ApiClient::ResponseHandler& handler)
{
    if (handler)
        handler(response.status_code(), response.headers());

    const auto fail = [response](int code, utility::string_t message)
    {
        return web::http::http_response(response).extract_utf8string(true).then(
            [code, message](const std::string& body) -> utility::string_t
            { throw ApiException(code, message, std::make_shared<std::stringstream>(body)); });
    };
    const utility::string_t prefix = to_string_t("error calling " + operationName + ": ");
    if (response.status_code() >= 400)
        return fail(response.status_code(), prefix + response.reason_phrase());

    const auto& headers = response.headers();
    if (const auto contentType = headers.find(web::http::header_names::content_type);
        contentType != headers.end() && contentType->second.find(responseType) == utility::string_t::npos)
        return fail(500, prefix + to_string_t("unexpected response type: ") + contentType->second);

    return web::http::http_response(response).extract_string();
}
} // namespace

DefaultApi::DefaultApi(std::shared_ptr<const ApiClient> client) : apiClient(std::move(client)) {}

pplx::task<std::shared_ptr<model::SoftwareUpdateResponse>>
DefaultApi::softwareUpdatePost(utility::string_t userAgent,
                               std::shared_ptr<model::SoftwareUpdateRequest> softwareUpdateRequest) const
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
    headerParams[to_string_t("Accept")] = responseType;
    headerParams[to_string_t("User-Agent")] = userAgent;

    const std::set<utility::string_t> consumes{jsonType};
    std::shared_ptr<IHttpBody> body;
    utility::string_t contentType;
    if (consumes.empty() || consumes.contains(jsonType))
    {
        contentType = jsonType;
        body = std::make_shared<JsonBody>(softwareUpdateRequest->toJson());
    }
    else if (consumes.contains(multipartType))
    {
        auto form = std::make_shared<MultipartFormData>();
        softwareUpdateRequest->toMultipart(form, to_string_t("softwareUpdateRequest"));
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

    return apiClient
        ->performRequest(path, to_string_t("POST"), queryParams, body, headerParams, formParams, fileParams,
                         contentType)
        .then([this, responseType](const web::http::http_response& response)
              { return checkResponse(response, responseType, "softwareUpdatePost", apiClient->getResponseHandler()); })
        .then(
            [responseType](const utility::string_t& text)
            {
                auto result = std::make_shared<model::SoftwareUpdateResponse>();
                if (responseType != jsonType)
                    throw ApiException(500, to_string_t("error calling softwareUpdatePost: unsupported response type"));
                result->fromJson(web::json::value::parse(text));
                return result;
            });
}

} // namespace org::openapitools::client::api
