#pragma once

#include "update/rest-client/IHttpBody.h"

#include <cpprest/json.h>

namespace org::openapitools::client::api
{

// A JSON value written as UTF-8 JSON text.
class JsonBody : public IHttpBody
{
public:
    explicit JsonBody(const web::json::value& value);

    void writeToStream(std::ostream& stream) override;

private:
    web::json::value json;
};

} // namespace org::openapitools::client::api
