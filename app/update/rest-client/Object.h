#pragma once

#include "update/rest-client/ModelBase.h"

namespace org::openapitools::client::model
{

// A free-form JSON object.
class Object : public ModelBase
{
public:
    Object() = default;

    void validate() override {}
    web::json::value toJson() const override { return object; }
    // Takes only a JSON object.
    bool fromJson(const web::json::value& json) override;
    // One "application/json" part named prefix + "object".
    void toMultipart(std::shared_ptr<api::MultipartFormData> multipart,
                     const utility::string_t& namePrefix) const override;
    bool fromMultipart(std::shared_ptr<api::MultipartFormData> multipart, const utility::string_t& namePrefix) override;

private:
    web::json::value object;
};

} // namespace org::openapitools::client::model
