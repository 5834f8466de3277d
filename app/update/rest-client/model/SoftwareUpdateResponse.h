/*
 * Carries one update answer as twelve optional values, each stored in a ModelField that pairs the
 * value with a set flag. The setters go through assign, while the getters return the value without
 * looking at the flag. A caller who must tell a missing member from an empty or false one
 * therefore asks the matching IsSet method first. The JSON and multipart conversions move the same
 * values in and out, and the static table from fields() has room for one entry per field.
 */
#pragma once

#include "update/rest-client/ModelBase.h"

#include <array>

namespace org::openapitools::client::model
{

// A declaration is enough here because fields() returns only a reference to the array. Code that
// walks or indexes the table needs the full definition.
template <class Model>
struct FieldEntry;

// The update server's answer: the newest program and firmware versions, their
// download links and whether each update is forced.
class SoftwareUpdateResponse : public ModelBase
{
public:
    SoftwareUpdateResponse() = default;

    // Nothing is required or range-checked, so an answer with no field set passes as well as a
    // full one.
    void validate() override {}
    web::json::value toJson() const override;
    // Returns false if a member has the wrong JSON type, but still takes the well-typed members
    // beside it.
    bool fromJson(const web::json::value& json) override;
    void toMultipart(std::shared_ptr<api::MultipartFormData> multipart,
                     const utility::string_t& namePrefix) const override;
    bool fromMultipart(std::shared_ptr<api::MultipartFormData> multipart, const utility::string_t& namePrefix) override;

    // The reference points into this object, so it must not outlive it, and a later setCcVersion
    // changes what it shows.
    const utility::string_t& getCcVersion() const { return ccVersion.value; }
    void setCcVersion(const utility::string_t& value) { ccVersion.assign(value); }
    bool ccVersionIsSet() const { return ccVersion.isSet; }

    const utility::string_t& getCcLink() const { return ccLink.value; }
    void setCcLink(const utility::string_t& value) { ccLink.assign(value); }
    bool ccLinkIsSet() const { return ccLink.isSet; }

    // False can mean that the server said false, said nothing or sent a value of another type.
    bool isForceCcUpdate() const { return forceCcUpdate.value; }
    void setForceCcUpdate(bool value) { forceCcUpdate.assign(value); }
    bool forceCcUpdateIsSet() const { return forceCcUpdate.isSet; }

    const utility::string_t& getK40FwVersion() const { return k40FwVersion.value; }
    void setK40FwVersion(const utility::string_t& value) { k40FwVersion.assign(value); }
    bool k40FwVersionIsSet() const { return k40FwVersion.isSet; }

    const utility::string_t& getK40FwLink() const { return k40FwLink.value; }
    void setK40FwLink(const utility::string_t& value) { k40FwLink.assign(value); }
    bool k40FwLinkIsSet() const { return k40FwLink.isSet; }

    bool isForceK40FwUpdate() const { return forceK40FwUpdate.value; }
    void setForceK40FwUpdate(bool value) { forceK40FwUpdate.assign(value); }
    bool forceK40FwUpdateIsSet() const { return forceK40FwUpdate.isSet; }

    const utility::string_t& getK70FwVersion() const { return k70FwVersion.value; }
    void setK70FwVersion(const utility::string_t& value) { k70FwVersion.assign(value); }
    bool k70FwVersionIsSet() const { return k70FwVersion.isSet; }

    const utility::string_t& getK70FwLink() const { return k70FwLink.value; }
    void setK70FwLink(const utility::string_t& value) { k70FwLink.assign(value); }
    bool k70FwLinkIsSet() const { return k70FwLink.isSet; }

    bool isForceK70FwUpdate() const { return forceK70FwUpdate.value; }
    void setForceK70FwUpdate(bool value) { forceK70FwUpdate.assign(value); }
    bool forceK70FwUpdateIsSet() const { return forceK70FwUpdate.isSet; }

    const utility::string_t& getKusbFwVersion() const { return kusbFwVersion.value; }
    void setKusbFwVersion(const utility::string_t& value) { kusbFwVersion.assign(value); }
    bool kusbFwVersionIsSet() const { return kusbFwVersion.isSet; }

    const utility::string_t& getKusbFwLink() const { return kusbFwLink.value; }
    void setKusbFwLink(const utility::string_t& value) { kusbFwLink.assign(value); }
    bool kusbFwLinkIsSet() const { return kusbFwLink.isSet; }

    bool isForceKusbFwUpdate() const { return forceKusbFwUpdate.value; }
    void setForceKusbFwUpdate(bool value) { forceKusbFwUpdate.assign(value); }
    bool forceKusbFwUpdateIsSet() const { return forceKusbFwUpdate.isSet; }

private:
    // The count is part of the type: three fields for each of four groups, 3 x 4 = 12. A new field
    // needs a new count here and in the definition.
    static const std::array<FieldEntry<SoftwareUpdateResponse>, 12>& fields();

    ModelField<utility::string_t> ccVersion;
    ModelField<utility::string_t> ccLink;
    ModelField<bool> forceCcUpdate;
    ModelField<utility::string_t> k40FwVersion;
    ModelField<utility::string_t> k40FwLink;
    ModelField<bool> forceK40FwUpdate;
    ModelField<utility::string_t> k70FwVersion;
    ModelField<utility::string_t> k70FwLink;
    ModelField<bool> forceK70FwUpdate;
    ModelField<utility::string_t> kusbFwVersion;
    ModelField<utility::string_t> kusbFwLink;
    ModelField<bool> forceKusbFwUpdate;
};

} // namespace org::openapitools::client::model
