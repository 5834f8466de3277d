/*
 * Looks keys up with find, so asking for an unknown prefix adds no entry; storing under a known
 * prefix replaces its key.
 */
#include "update/rest-client/ApiConfiguration.h"

namespace org::openapitools::client::api
{

utility::string_t ApiConfiguration::getApiKey(const utility::string_t& prefix) const
{
    const auto found = apiKeys.find(prefix);
    return found != apiKeys.end() ? found->second : utility::string_t();
}

void ApiConfiguration::setApiKey(const utility::string_t& prefix, const utility::string_t& apiKey)
{
    apiKeys[prefix] = apiKey;
}

} // namespace org::openapitools::client::api
