/*
 * Converts between plain values, JSON, text and form parts for the API's models. The reading
 * functions report a mismatch by returning false and resetting the output, so a caller never keeps
 * a stale value. The toHttpContent overloads for plain values turn them into UTF-8 text and share
 * formPart, while the one for an existing part makes a renamed copy over the same data.
 */
#include "update/rest-client/ModelBase.h"

#include <cpprest/asyncrt_utils.h>

#include <sstream>

namespace org::openapitools::client::model
{

using utility::conversions::to_string_t;
using utility::conversions::to_utf8string;

web::json::value ModelBase::toJson(bool value) { return web::json::value::boolean(value); }

web::json::value ModelBase::toJson(int32_t value) { return web::json::value::number(value); }

web::json::value ModelBase::toJson(const utility::string_t& value) { return web::json::value::string(value); }

bool ModelBase::fromJson(const web::json::value& json, bool& value)
{
    const bool matches = json.is_boolean();
    value = matches ? json.as_bool() : false;
    return matches;
}

bool ModelBase::fromJson(const web::json::value& json, int32_t& value)
{
    // The type test comes first because as_number throws on anything but a number. 2147483648 is
    // an integer but doesn't fit 32 bits, so it gives false and 0.
    const bool matches = json.is_integer() && json.as_number().is_int32();
    value = matches ? json.as_number().to_int32() : 0;
    return matches;
}

bool ModelBase::fromJson(const web::json::value& json, utility::string_t& value)
{
    const bool matches = json.is_string();
    value = matches ? json.as_string() : utility::string_t();
    return matches;
}

namespace
{
// Reads one value with a string stream; only a fully taken text counts.
template <class T>
bool readWhole(const utility::string_t& text, T& value, bool alphaBooleans = false)
{
    utility::istringstream_t stream(text);
    if (alphaBooleans)
        stream >> std::boolalpha;
    T read{};
    stream >> read;
    // Reading may stop right at the end without setting eof, which peek then finds. "12" gives 12,
    // while "12x", "12 " and the too large "3000000000" give false and 0.
    const bool ok = !stream.fail() && (stream.eof() || stream.peek() == std::char_traits<utility::char_t>::eof());
    value = ok ? read : T{};
    return ok;
}
} // namespace

// Takes the words "true" and "false"; with boolalpha on, "1" is refused.
bool ModelBase::fromString(const utility::string_t& text, bool& value) { return readWhole(text, value, true); }

bool ModelBase::fromString(const utility::string_t& text, int32_t& value) { return readWhole(text, value); }

// Text needs no parsing, so this succeeds even when it is empty.
bool ModelBase::fromString(const utility::string_t& text, utility::string_t& value)
{
    value = text;
    return true;
}

bool ModelBase::fromString(const utility::string_t& text, web::json::value& value)
{
    std::error_code error;
    // Parsing with an error code reports bad text without throwing. The text "null" parses well
    // but still returns false, since null also marks a failure.
    value = web::json::value::parse(text, error);
    if (error)
        value = web::json::value::null();
    return !value.is_null();
}

namespace
{
std::shared_ptr<api::HttpContent> formPart(const utility::string_t& name, const std::string& utf8,
                                           const utility::string_t& contentType)
{
    auto content = std::make_shared<api::HttpContent>();
    content->setContentDisposition(to_string_t("form-data"));
    content->setName(name);
    content->setContentType(contentType);
    content->setData(std::make_shared<std::stringstream>(utf8));
    return content;
}
} // namespace

std::shared_ptr<api::HttpContent> ModelBase::toHttpContent(const utility::string_t& name,
                                                           const utility::string_t& value,
                                                           const utility::string_t& contentType)
{
    return formPart(name, to_utf8string(value), contentType);
}

// Writes the same words that fromString reads back as a boolean.
std::shared_ptr<api::HttpContent> ModelBase::toHttpContent(const utility::string_t& name, bool value,
                                                           const utility::string_t& contentType)
{
    return formPart(name, value ? "true" : "false", contentType);
}

std::shared_ptr<api::HttpContent> ModelBase::toHttpContent(const utility::string_t& name, int32_t value,
                                                           const utility::string_t& contentType)
{
    return formPart(name, std::to_string(value), contentType);
}

// The value is sent as JSON text, so a JSON string keeps its quotes.
std::shared_ptr<api::HttpContent> ModelBase::toHttpContent(const utility::string_t& name, const web::json::value& value,
                                                           const utility::string_t& contentType)
{
    return formPart(name, to_utf8string(value.serialize()), contentType);
}

// The given name replaces the part's own in a new object, and the original stays unchanged. Both
// share one data stream, though, so reading through either moves the position for both. A null
// value gives a part with a name and no data.
std::shared_ptr<api::HttpContent> ModelBase::toHttpContent(const utility::string_t& name,
                                                           const std::shared_ptr<api::HttpContent>& value)
{
    auto content = std::make_shared<api::HttpContent>();
    content->setName(name);
    if (value)
    {
        content->setContentDisposition(value->getContentDisposition());
        content->setContentType(value->getContentType());
        content->setFileName(value->getFileName());
        content->setData(value->getData());
    }
    return content;
}

// Makes a prefix ready to be followed by a field name: "a" becomes "a.", while "a." and an empty
// prefix stay as they are.
utility::string_t ModelBase::dottedPrefix(const utility::string_t& prefix)
{
    if (!prefix.empty() && prefix.back() != '.')
        return prefix + to_string_t(".");
    return prefix;
}

// Goes through writeToStream, so earlier reads of a seekable stream don't shorten the text. The
// bytes are taken as UTF-8, and a null part gives an empty text.
utility::string_t ModelBase::readText(const std::shared_ptr<api::HttpContent>& content)
{
    if (!content)
        return {};
    std::ostringstream text;
    content->writeToStream(text);
    return to_string_t(text.str());
}

} // namespace org::openapitools::client::model
