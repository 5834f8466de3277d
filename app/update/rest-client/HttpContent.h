/*
 * Holds what describes one part of a form, together with a shared stream of its bytes. The setters
 * store values unchecked, and writeToStream rewinds the stream and copies it out, so a part can be
 * written more than once if its stream can seek.
 */
#pragma once

#include <cpprest/details/basic_types.h>

#include <istream>
#include <memory>
#include <ostream>

namespace org::openapitools::client::api
{

// One part of a multipart body.
class HttpContent
{
public:
    HttpContent() = default;
    virtual ~HttpContent() = default;

    const utility::string_t& getContentDisposition() const { return contentDisposition; }
    void setContentDisposition(const utility::string_t& value) { contentDisposition = value; }

    const utility::string_t& getName() const { return name; }
    void setName(const utility::string_t& value) { name = value; }

    const utility::string_t& getFileName() const { return fileName; }
    void setFileName(const utility::string_t& value) { fileName = value; }

    const utility::string_t& getContentType() const { return contentType; }
    void setContentType(const utility::string_t& value) { contentType = value; }

    std::shared_ptr<std::istream> getData() const { return data; }
    void setData(std::shared_ptr<std::istream> value) { data = std::move(value); }

    // All of the data from its start, however much was read before.
    void writeToStream(std::ostream& stream);

private:
    utility::string_t contentDisposition;
    utility::string_t name;
    utility::string_t fileName;
    utility::string_t contentType;
    // May be null, which writes as an empty part. Other parts can share this stream and its read
    // position, so two of them must not be written at the same time.
    std::shared_ptr<std::istream> data;
};

} // namespace org::openapitools::client::api
