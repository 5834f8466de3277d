/*
 * Hands code and message to the cpprest exception and shares ownership of the answer's body.
 */
#include "update/rest-client/ApiException.h"

namespace org::openapitools::client::api
{

ApiException::ApiException(int errorCode, const utility::string_t& message, std::shared_ptr<std::istream> body)
    : web::http::http_exception(errorCode, message), content(std::move(body))
{
}

} // namespace org::openapitools::client::api
