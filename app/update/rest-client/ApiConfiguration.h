#pragma once

#include <cpprest/details/basic_types.h>
#include <cpprest/http_client.h>

#include <map>

namespace org::openapitools::client::api
{

// Where and how the client talks to the server. Certificate checks stay on
// whatever the HTTP settings say (the client enforces it per call).
class ApiConfiguration
{
public:
    ApiConfiguration() = default;
    virtual ~ApiConfiguration() = default;

    const web::http::client::http_client_config& getHttpConfig() const { return httpConfig; }
    void setHttpConfig(web::http::client::http_client_config value) { httpConfig = std::move(value); }

    utility::string_t getBaseUrl() const { return baseUrl; }
    void setBaseUrl(utility::string_t value) { baseUrl = std::move(value); }

    utility::string_t getUserAgent() const { return userAgent; }
    void setUserAgent(utility::string_t value) { userAgent = std::move(value); }

    std::map<utility::string_t, utility::string_t>& getDefaultHeaders() { return defaultHeaders; }
    const std::map<utility::string_t, utility::string_t>& getDefaultHeaders() const { return defaultHeaders; }

    // An empty text when no key is stored under the prefix.
    utility::string_t getApiKey(const utility::string_t& prefix) const;
    void setApiKey(const utility::string_t& prefix, const utility::string_t& apiKey);

private:
    utility::string_t baseUrl;
    std::map<utility::string_t, utility::string_t> defaultHeaders;
    std::map<utility::string_t, utility::string_t> apiKeys;
    web::http::client::http_client_config httpConfig;
    utility::string_t userAgent;
};

} // namespace org::openapitools::client::api
