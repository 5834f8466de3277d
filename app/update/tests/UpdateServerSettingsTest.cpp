/*
 * Checks where the update server's address and the application identifier come from and which
 * values are accepted. fromEnvironment() takes each from its variable if that is valid and
 * otherwise keeps the placeholder. The variables belong to the whole process, so the first test
 * clears them before it starts and again at its end.
 */
#include "update/UpdateServerSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
TEST(UpdateServerSettings, PlaceholdersUnlessTheEnvironmentSaysOtherwise)
{
    ::unsetenv("NORVIK_UPDATE_SERVER_URL");
    ::unsetenv("NORVIK_UPDATE_APP_ID");
    // Kept for the refusal check below, which compares with these values instead of spelling them
    // out.
    const auto placeholders = UpdateServerSettings::fromEnvironment();
    EXPECT_TRUE(UpdateServerSettings::isValidBaseUrl(placeholders.baseUrl)) << placeholders.baseUrl;
    EXPECT_TRUE(placeholders.baseUrl.endsWith("/api/v1"));
    EXPECT_TRUE(UpdateServerSettings::isValidApplicationId(placeholders.applicationId));

    ::setenv("NORVIK_UPDATE_SERVER_URL", "https://updates.example.test:8443/api/v1", 1);
    ::setenv("NORVIK_UPDATE_APP_ID", "org.example.other", 1);
    const auto overridden = UpdateServerSettings::fromEnvironment();
    EXPECT_EQ(overridden.baseUrl, "https://updates.example.test:8443/api/v1");
    EXPECT_EQ(overridden.applicationId, "org.example.other");

    // Unusable values leave the placeholders in place.
    ::setenv("NORVIK_UPDATE_SERVER_URL", "http://updates.example.test/api/v1", 1);
    ::setenv("NORVIK_UPDATE_APP_ID", "app\r\nX-Evil: 1", 1);
    const auto refused = UpdateServerSettings::fromEnvironment();
    EXPECT_EQ(refused.baseUrl, placeholders.baseUrl);
    EXPECT_EQ(refused.applicationId, placeholders.applicationId);
    ::unsetenv("NORVIK_UPDATE_SERVER_URL");
    ::unsetenv("NORVIK_UPDATE_APP_ID");
}

TEST(UpdateServerSettings, Validity)
{
    // The scheme may be in either case, and ports and bracketed IPv6 hosts are accepted.
    for (const char* url : {"https://h.invalid/api/v1", "HTTPS://127.0.0.1:4433/api/v1", "https://[::1]:1/api/v1"})
        EXPECT_TRUE(UpdateServerSettings::isValidBaseUrl(url)) << url;
    for (const char* url :
         {"http://h.invalid/api/v1", "https://", "ftp://h/", "https://h.invalid/a b", "", "h.invalid"})
        EXPECT_FALSE(UpdateServerSettings::isValidBaseUrl(url)) << url;
    for (const char* id : {"com.example.app", "a-b_c.1"})
        EXPECT_TRUE(UpdateServerSettings::isValidApplicationId(id)) << id;
    // A slash or semicolon would blur the user agent, where "/1.0.0" follows the identifier and
    // semicolons part the fields.
    for (const char* id : {"", "has space", "slash/x", "semi;colon"})
        EXPECT_FALSE(UpdateServerSettings::isValidApplicationId(id)) << id;
}
} // namespace
