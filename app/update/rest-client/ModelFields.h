#pragma once

// The JSON and multipart forms of a model, driven by its table of fields:
// JSON key and member, in the table's order.

#include "update/rest-client/ModelBase.h"

#include <cpprest/asyncrt_utils.h>

#include <variant>

namespace org::openapitools::client::model
{

template <class Model>
struct FieldEntry
{
    const char* key;
    std::variant<ModelField<utility::string_t> Model::*, ModelField<bool> Model::*, ModelField<int32_t> Model::*>
        member;
};

// One member per set field, in table order; unset fields are left out.
template <class Model, class Table>
web::json::value fieldsToJson(const Model& model, const Table& table)
{
    auto json = web::json::value::object(true);
    for (const auto& entry : table)
        std::visit(
            [&](auto member)
            {
                if (const auto& field = model.*member; field.isSet)
                    json[utility::conversions::to_string_t(entry.key)] = ModelBase::toJson(field.value);
            },
            entry.member);
    return json;
}

// A present, non-null member sets its field: to the member's value when the
// type matches, else to the type's default (and the result turns false).
// Absent and null members leave their fields unset; a non-object sets nothing.
template <class Model, class Table>
bool fieldsFromJson(Model& model, const Table& table, const web::json::value& json)
{
    if (!json.is_object())
        return true;
    const auto& object = json.as_object();
    bool ok = true;
    for (const auto& entry : table)
    {
        const auto member = object.find(utility::conversions::to_string_t(entry.key));
        if (member == object.end() || member->second.is_null())
            continue;
        std::visit(
            [&](auto field)
            {
                decltype((model.*field).value) value{};
                ok &= ModelBase::fromJson(member->second, value);
                (model.*field).assign(std::move(value));
            },
            entry.member);
    }
    return ok;
}

// One part per set field, named by the prefix (with its ".") and the key.
template <class Model, class Table>
void fieldsToMultipart(const Model& model, const Table& table, api::MultipartFormData& multipart,
                       const utility::string_t& namePrefix)
{
    const auto prefix = ModelBase::dottedPrefix(namePrefix);
    for (const auto& entry : table)
        std::visit(
            [&](auto member)
            {
                if (const auto& field = model.*member; field.isSet)
                    multipart.addContent(
                        ModelBase::toHttpContent(prefix + utility::conversions::to_string_t(entry.key), field.value));
            },
            entry.member);
}

// Reads back what fieldsToMultipart wrote under the same prefix; true only
// when every part that was there converted.
template <class Model, class Table>
bool fieldsFromMultipart(Model& model, const Table& table, const api::MultipartFormData& multipart,
                         const utility::string_t& namePrefix)
{
    const auto prefix = ModelBase::dottedPrefix(namePrefix);
    bool ok = true;
    for (const auto& entry : table)
    {
        const auto content = multipart.findContent(prefix + utility::conversions::to_string_t(entry.key));
        if (!content)
            continue;
        std::visit(
            [&](auto field)
            {
                decltype((model.*field).value) value{};
                ok &= ModelBase::fromHttpContent(content, value);
                (model.*field).assign(std::move(value));
            },
            entry.member);
    }
    return ok;
}

} // namespace org::openapitools::client::model
