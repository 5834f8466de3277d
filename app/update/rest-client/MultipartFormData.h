#pragma once

#include "update/rest-client/HttpContent.h"
#include "update/rest-client/IHttpBody.h"

#include <map>
#include <memory>
#include <vector>

namespace org::openapitools::client::api
{

// A multipart/form-data body. Its boundary is a random version 4 UUID.
class MultipartFormData : public IHttpBody
{
public:
    // Throws when the system's random source fails.
    MultipartFormData();

    // Appends the part; a later part of the same name takes over the name's look-up.
    void addContent(std::shared_ptr<HttpContent> content);
    utility::string_t getBoundaryText() const { return boundary; }
    std::shared_ptr<HttpContent> findContent(const utility::string_t& name) const;
    bool containsContent(const utility::string_t& name) const;

    void writeToStream(std::ostream& stream) override;

private:
    std::vector<std::shared_ptr<HttpContent>> contents;
    utility::string_t boundary;
    std::map<utility::string_t, std::shared_ptr<HttpContent>> contentLookup;
};

} // namespace org::openapitools::client::api
