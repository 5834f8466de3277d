#pragma once

#include "update/rest-client/HttpContent.h"
#include "update/rest-client/MultipartFormData.h"

#include <cpprest/details/basic_types.h>
#include <cpprest/json.h>

#include <cstdint>
#include <memory>

namespace org::openapitools::client::model
{

// Base of every model, with the conversions the models are made of. The
// from-conversions fill in the type's default (false, 0, empty text) and
// return false when the value does not have the expected type; none throws.
class ModelBase
{
public:
    virtual ~ModelBase() = default;

    virtual void validate() = 0;
    virtual web::json::value toJson() const = 0;
    virtual bool fromJson(const web::json::value& json) = 0;
    virtual void toMultipart(std::shared_ptr<api::MultipartFormData> multipart,
                             const utility::string_t& namePrefix) const = 0;
    virtual bool fromMultipart(std::shared_ptr<api::MultipartFormData> multipart,
                               const utility::string_t& namePrefix) = 0;
    virtual bool isSet() const { return set; }

    static web::json::value toJson(bool value);
    static web::json::value toJson(int32_t value);
    static web::json::value toJson(const utility::string_t& value);

    static bool fromJson(const web::json::value& json, bool& value);
    static bool fromJson(const web::json::value& json, int32_t& value);
    static bool fromJson(const web::json::value& json, utility::string_t& value);

    // Numbers and booleans ("true", "false") read with a string stream, the
    // whole text taken; a JSON value parsed from the text (false for null).
    static bool fromString(const utility::string_t& text, bool& value);
    static bool fromString(const utility::string_t& text, int32_t& value);
    static bool fromString(const utility::string_t& text, utility::string_t& value);
    static bool fromString(const utility::string_t& text, web::json::value& value);

    // A "form-data" part holding the value's UTF-8 text.
    static std::shared_ptr<api::HttpContent> toHttpContent(const utility::string_t& name,
                                                           const utility::string_t& value,
                                                           const utility::string_t& contentType = {});
    static std::shared_ptr<api::HttpContent> toHttpContent(const utility::string_t& name, bool value,
                                                           const utility::string_t& contentType = {});
    static std::shared_ptr<api::HttpContent> toHttpContent(const utility::string_t& name, int32_t value,
                                                           const utility::string_t& contentType = {});
    static std::shared_ptr<api::HttpContent> toHttpContent(const utility::string_t& name, const web::json::value& value,
                                                           const utility::string_t& contentType = {});
    // Another part under a new name: its disposition, type, file name and data are taken over.
    static std::shared_ptr<api::HttpContent> toHttpContent(const utility::string_t& name,
                                                           const std::shared_ptr<api::HttpContent>& value);

    // The part's data read as text, then converted as fromString does.
    template <class T>
    static bool fromHttpContent(const std::shared_ptr<api::HttpContent>& content, T& value)
    {
        return fromString(readText(content), value);
    }

    // A multipart name prefix, with "." appended when it is not empty and lacks one.
    static utility::string_t dottedPrefix(const utility::string_t& prefix);

protected:
    bool set = false;

private:
    static utility::string_t readText(const std::shared_ptr<api::HttpContent>& content);
};

// A model field with its own set flag.
template <class T>
struct ModelField
{
    T value{};
    bool isSet = false;

    void assign(T newValue)
    {
        value = std::move(newValue);
        isSet = true;
    }
};

} // namespace org::openapitools::client::model
