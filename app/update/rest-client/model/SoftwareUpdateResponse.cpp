/*
 * Maps the twelve fields of the update answer to their wire names: a version, a link and a force
 * flag for each of four items. The shared field templates do the conversions by walking this
 * table, so a field without a row would be neither read nor written.
 */
#include "update/rest-client/model/SoftwareUpdateResponse.h"

#include "update/rest-client/ModelFields.h"

namespace org::openapitools::client::model
{

const std::array<FieldEntry<SoftwareUpdateResponse>, 12>& SoftwareUpdateResponse::fields()
{
    using M = SoftwareUpdateResponse;
    // The member's type selects the conversion: a "force_" key expects a JSON boolean, the others
    // a string. Given "true" in quotes, a flag becomes false and fromJson returns false.
    static const std::array<FieldEntry<M>, 12> table{{
        {"cc_version", &M::ccVersion},
        {"cc_link", &M::ccLink},
        {"force_cc_update", &M::forceCcUpdate},
        {"k40_fw_version", &M::k40FwVersion},
        {"k40_fw_link", &M::k40FwLink},
        {"force_k40_fw_update", &M::forceK40FwUpdate},
        {"k70_fw_version", &M::k70FwVersion},
        {"k70_fw_link", &M::k70FwLink},
        {"force_k70_fw_update", &M::forceK70FwUpdate},
        {"kusb_fw_version", &M::kusbFwVersion},
        {"kusb_fw_link", &M::kusbFwLink},
        {"force_kusb_fw_update", &M::forceKusbFwUpdate},
    }};
    return table;
}

web::json::value SoftwareUpdateResponse::toJson() const { return fieldsToJson(*this, fields()); }

// Rows after a mismatch are still read, so one bad field does not cost the rest.
bool SoftwareUpdateResponse::fromJson(const web::json::value& json) { return fieldsFromJson(*this, fields(), json); }

void SoftwareUpdateResponse::toMultipart(std::shared_ptr<api::MultipartFormData> multipart,
                                         const utility::string_t& namePrefix) const
{
    if (multipart)
        fieldsToMultipart(*this, fields(), *multipart, namePrefix);
}

bool SoftwareUpdateResponse::fromMultipart(std::shared_ptr<api::MultipartFormData> multipart,
                                           const utility::string_t& namePrefix)
{
    // The null test comes first, as the form is dereferenced right after it.
    return multipart && fieldsFromMultipart(*this, fields(), *multipart, namePrefix);
}

} // namespace org::openapitools::client::model
