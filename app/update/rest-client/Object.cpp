/*
 * Reads and writes one JSON object kept whole, without a table of fields. In multipart form it
 * travels as a single part, whose name both directions build with partName.
 */
#include "update/rest-client/Object.h"

#include <cpprest/asyncrt_utils.h>

namespace org::openapitools::client::model
{

namespace
{
utility::string_t partName(const utility::string_t& namePrefix)
{
    return ModelBase::dottedPrefix(namePrefix) + utility::conversions::to_string_t("object");
}
} // namespace

bool Object::fromJson(const web::json::value& json)
{
    // Any other JSON type leaves the held object and the flag as they were.
    if (json.is_object())
    {
        object = json;
        set = true;
    }
    return isSet();
}

void Object::toMultipart(std::shared_ptr<api::MultipartFormData> multipart, const utility::string_t& namePrefix) const
{
    // The part is added whether or not an object was set before.
    if (multipart)
        multipart->addContent(ModelBase::toHttpContent(partName(namePrefix), object,
                                                       utility::conversions::to_string_t("application/json")));
}

bool Object::fromMultipart(std::shared_ptr<api::MultipartFormData> multipart, const utility::string_t& namePrefix)
{
    if (!multipart)
        return false;
    web::json::value value;
    if (!ModelBase::fromHttpContent(multipart->findContent(partName(namePrefix)), value))
        return false;
    // The parsed value passes the same object check as direct JSON input, so a part holding an
    // array or a number is not taken over.
    return fromJson(value);
}

} // namespace org::openapitools::client::model
