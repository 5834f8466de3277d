/*
 * Copies a part's data to an output stream, writing nothing without data.
 */
#include "update/rest-client/HttpContent.h"

#include <algorithm>
#include <iterator>

namespace org::openapitools::client::api
{

void HttpContent::writeToStream(std::ostream& stream)
{
    if (!data)
        return;
    // seekg fails while failbit is set, so clear comes first.
    data->clear();
    data->seekg(0, std::ios::beg);
    std::copy(std::istreambuf_iterator<char>(*data), std::istreambuf_iterator<char>(),
              std::ostreambuf_iterator<char>(stream));
}

} // namespace org::openapitools::client::api
