/*
 * Holds the four version texts of an update request, each with a flag that tells whether it was
 * set. The setters raise the flag, and the conversions write out the flagged fields, reaching them
 * through the table that fields() returns.
 */
#pragma once

#include "update/rest-client/ModelBase.h"

#include <array>

namespace org::openapitools::client::model
{

// A declaration is enough because fields() returns a reference; the full template stays out of
// this header.
template <class Model>
struct FieldEntry;

// The body of the update call: the running versions as texts.
class SoftwareUpdateRequest : public ModelBase
{
public:
    SoftwareUpdateRequest() = default;

    // No text is checked or refused here.
    void validate() override {}
    web::json::value toJson() const override;
    bool fromJson(const web::json::value& json) override;
    void toMultipart(std::shared_ptr<api::MultipartFormData> multipart,
                     const utility::string_t& namePrefix) const override;
    bool fromMultipart(std::shared_ptr<api::MultipartFormData> multipart, const utility::string_t& namePrefix) override;

    // An unset field reads as empty text, so ccVersionIsSet is needed to tell it from one set to
    // "".
    const utility::string_t& getCcVersion() const { return ccVersion.value; }
    // Setting empty text still marks the field as set: it is then sent as "", not left out.
    void setCcVersion(const utility::string_t& value) { ccVersion.assign(value); }
    bool ccVersionIsSet() const { return ccVersion.isSet; }

    const utility::string_t& getK40Version() const { return k40Version.value; }
    void setK40Version(const utility::string_t& value) { k40Version.assign(value); }
    bool k40VersionIsSet() const { return k40Version.isSet; }

    const utility::string_t& getK70Version() const { return k70Version.value; }
    void setK70Version(const utility::string_t& value) { k70Version.assign(value); }
    bool k70VersionIsSet() const { return k70Version.isSet; }

    const utility::string_t& getKusbVersion() const { return kusbVersion.value; }
    void setKusbVersion(const utility::string_t& value) { kusbVersion.assign(value); }
    bool kusbVersionIsSet() const { return kusbVersion.isSet; }

private:
    // A new field needs its member, its accessors, a table row and a larger size both here and in
    // the definition.
    static const std::array<FieldEntry<SoftwareUpdateRequest>, 4>& fields();

    ModelField<utility::string_t> ccVersion;
    ModelField<utility::string_t> k40Version;
    ModelField<utility::string_t> k70Version;
    ModelField<utility::string_t> kusbVersion;
};

} // namespace org::openapitools::client::model
