#pragma once

#include <ostream>

namespace org::openapitools::client::api
{

// A request body that writes its bytes into a stream.
class IHttpBody
{
public:
    virtual ~IHttpBody() = default;
    virtual void writeToStream(std::ostream& stream) = 0;
};

} // namespace org::openapitools::client::api
