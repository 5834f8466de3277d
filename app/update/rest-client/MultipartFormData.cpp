/*
 * Keeps the parts of a form twice: in a list, which sets the order they are written in, and in a
 * map by name, which answers look-ups. Both hold the same shared objects. Writing walks the list
 * and puts the boundary chosen at construction around the parts, so the text from getBoundaryText
 * matches the body.
 */
#include "update/rest-client/MultipartFormData.h"

#include <cpprest/asyncrt_utils.h>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

namespace org::openapitools::client::api
{

MultipartFormData::MultipartFormData()
    : boundary(utility::conversions::to_string_t(boost::uuids::to_string(boost::uuids::random_generator()())))
{
}

void MultipartFormData::addContent(std::shared_ptr<HttpContent> content)
{
    // The map entry comes first because the move below empties content. The part must not be null:
    // its name is read here.
    contentLookup[content->getName()] = content;
    contents.push_back(std::move(content));
}

std::shared_ptr<HttpContent> MultipartFormData::findContent(const utility::string_t& name) const
{
    const auto found = contentLookup.find(name);
    return found != contentLookup.end() ? found->second : nullptr;
}

bool MultipartFormData::containsContent(const utility::string_t& name) const { return contentLookup.contains(name); }

void MultipartFormData::writeToStream(std::ostream& stream)
{
    using utility::conversions::to_utf8string;
    const std::string boundaryText = to_utf8string(boundary);
    for (const auto& content : contents)
    {
        // The line break before "--" belongs to the delimiter, so a part's data needs none at its
        // end.
        stream << "\r\n--" << boundaryText << "\r\n";
        stream << "Content-Disposition: " << to_utf8string(content->getContentDisposition());
        if (!content->getName().empty())
            stream << "; name=\"" << to_utf8string(content->getName()) << "\"";
        if (!content->getFileName().empty())
            stream << "; filename=\"" << to_utf8string(content->getFileName()) << "\"";
        stream << "\r\n";
        if (!content->getContentType().empty())
            stream << "Content-Type: " << to_utf8string(content->getContentType()) << "\r\n";
        // The empty line ends the part's headers; what follows is data.
        stream << "\r\n";
        content->writeToStream(stream);
    }
    // A form without parts consists of this closing delimiter alone.
    stream << "\r\n--" << boundaryText << "--\r\n";
}

} // namespace org::openapitools::client::api
