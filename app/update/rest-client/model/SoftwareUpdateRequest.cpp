/*
 * Ties the request's four fields to their wire names in one table, which the shared field
 * templates walk for JSON and multipart alike.
 */
#include "update/rest-client/model/SoftwareUpdateRequest.h"

#include "update/rest-client/ModelFields.h"

namespace org::openapitools::client::model
{

const std::array<FieldEntry<SoftwareUpdateRequest>, 4>& SoftwareUpdateRequest::fields()
{
    using M = SoftwareUpdateRequest;
    // Built at the first call and shared from then on. The keys are the names the server sees, and
    // the order here is the order of the multipart parts.
    static const std::array<FieldEntry<M>, 4> table{{
        {"cc_version", &M::ccVersion},
        {"k40_version", &M::k40Version},
        {"k70_version", &M::k70Version},
        {"kusb_version", &M::kusbVersion},
    }};
    return table;
}

web::json::value SoftwareUpdateRequest::toJson() const { return fieldsToJson(*this, fields()); }

// A key that is absent or null leaves its field untouched, so reading into a used object keeps the
// older value.
bool SoftwareUpdateRequest::fromJson(const web::json::value& json) { return fieldsFromJson(*this, fields(), json); }

void SoftwareUpdateRequest::toMultipart(std::shared_ptr<api::MultipartFormData> multipart,
                                        const utility::string_t& namePrefix) const
{
    if (multipart)
        fieldsToMultipart(*this, fields(), *multipart, namePrefix);
}

bool SoftwareUpdateRequest::fromMultipart(std::shared_ptr<api::MultipartFormData> multipart,
                                          const utility::string_t& namePrefix)
{
    // A null form is reported as false, while a form without matching parts gives true.
    return multipart && fieldsFromMultipart(*this, fields(), *multipart, namePrefix);
}

} // namespace org::openapitools::client::model
