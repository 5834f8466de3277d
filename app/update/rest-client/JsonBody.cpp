/*
 * Keeps the JSON value and serializes it anew on each write, so repeated writes give equal text.
 */
#include "update/rest-client/JsonBody.h"

#include <cpprest/asyncrt_utils.h>

namespace org::openapitools::client::api
{

JsonBody::JsonBody(const web::json::value& value) : json(value) {}

void JsonBody::writeToStream(std::ostream& stream) { stream << utility::conversions::to_utf8string(json.serialize()); }

} // namespace org::openapitools::client::api
