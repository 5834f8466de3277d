#pragma once

#include <cpprest/details/basic_types.h>
#include <cpprest/http_msg.h>

#include <istream>
#include <map>
#include <memory>

namespace org::openapitools::client::api
{

// A failed request: the code is the HTTP status, or the client's own 400, 415
// or 500; the content is the answer's body when there was one.
class ApiException : public web::http::http_exception
{
public:
    ApiException(int errorCode, const utility::string_t& message, std::shared_ptr<std::istream> content = nullptr);

    std::shared_ptr<std::istream> getContent() const { return content; }
    const std::map<utility::string_t, utility::string_t>& getHeaders() const { return headers; }

private:
    std::shared_ptr<std::istream> content;
    std::map<utility::string_t, utility::string_t> headers;
};

// An answer refused for its size: a 500 of the client's own.
class AnswerTooLarge : public ApiException
{
public:
    explicit AnswerTooLarge(const utility::string_t& message) : ApiException(500, message) {}
};

} // namespace org::openapitools::client::api
