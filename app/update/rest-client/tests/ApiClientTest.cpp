/*
 * Drives ApiClient against a local HTTPS test server and checks the raw request that arrives
 * there. The fixture points a client at the server, whose standing answer is an empty 204, and
 * send() turns a Call into one PUT and hands back what the server recorded. The tests then compare
 * target, headers and body byte for byte. Argument combinations that the client refuses are tested
 * apart, since those must throw before anything reaches the server.
 */
#include "update/rest-client/ApiClient.h"
#include "update/rest-client/ApiException.h"
#include "update/rest-client/JsonBody.h"

#include "https-server/HttpsTestServer.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
using namespace org::openapitools::client::api;
using norvik::testing::HttpsTestServer;
using norvik::testing::RecordedRequest;

class ApiClientTest : public ::testing::Test
{
protected:
    ApiClientTest()
    {
        server.answerAlways({204, "", {}, "", {}});
        auto configuration = std::make_shared<ApiConfiguration>();
        // The path part shows that the client joins base URL and operation path: "/base" and "/op"
        // arrive as "/base/op".
        configuration->setBaseUrl(server.baseUrl() + "/base");
        configuration->setUserAgent("configured-agent/2");
        client = std::make_shared<ApiClient>(configuration);
    }

    // Filled by position in the tests, so the member order matters. It differs from the argument
    // order of performRequest, which takes query, body, headers, form, files and content type;
    // send() maps one to the other.
    struct Call
    {
        std::shared_ptr<IHttpBody> body;
        ApiClient::Params form;
        ApiClient::FileParams files;
        std::string contentType;
        ApiClient::Params headers;
        ApiClient::Params query;
    };

    RecordedRequest send(const Call& call)
    {
        // The server's record grows over the whole test, so a test that loops over cases needs the
        // count from just before this call to prove that exactly one request was added.
        const auto before = server.requests().size();
        const auto response = client
                                  ->performRequest("/op", "PUT", call.query, call.body, call.headers, call.form,
                                                   call.files, call.contentType)
                                  .get();
        EXPECT_EQ(response.status_code(), 204);
        const auto requests = server.requests();
        EXPECT_EQ(requests.size(), before + 1);
        return requests.back();
    }

    HttpsTestServer server;
    std::shared_ptr<ApiClient> client;
};

TEST_F(ApiClientTest, OwnChecksThrowBeforeSending)
{
    auto file = std::make_shared<HttpContent>();
    const auto body = std::make_shared<JsonBody>(web::json::value::object());
    struct Case
    {
        Call call;
        const char* message;
    };
    const Case cases[] = {
        {{body, {{"f", "1"}}, {}, "application/json", {}, {}}, "Cannot have body and form params"},
        {{body, {}, {{"file", file}}, "multipart/form-data", {}, {}}, "Cannot have body and file params"},
        {{nullptr, {}, {{"file", file}}, "application/json", {}, {}},
         "Operations with file parameters must be called with multipart/form-data"},
    };
    for (const auto& c : cases)
    {
        // There is no get() here: the exception has to come out of performRequest itself, not out
        // of the task it returns.
        try
        {
            (void)client->performRequest("/op", "POST", {}, c.call.body, {}, c.call.form, c.call.files,
                                         c.call.contentType);
            // ADD_FAILURE records the miss and lets the remaining cases run, where FAIL would
            // leave the test.
            ADD_FAILURE() << c.message;
        }
        catch (const ApiException& e)
        {
            EXPECT_EQ(e.error_code().value(), 400);
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ApiClientTest, BodyFormsAndTheirContentTypes)
{
    struct Case
    {
        const char* what;
        Call call;
        // No value means that the header must be absent, which is not the same as present but
        // empty.
        std::optional<std::string> contentType;
        std::string body;
    };
    // Form parameters are given with b before a and must come out sorted by name. With form
    // parameters, any content type here other than JSON ends up URL-encoded, so "text/plain" is
    // replaced and "x y&z" becomes "x%20y%26z". Without body or parameters, no Content-Type goes
    // out at all, even if the caller named one.
    const Case cases[] = {
        {"body object",
         {std::make_shared<JsonBody>(web::json::value::parse(R"({"k":1})")), {}, {}, "application/x-test", {}, {}},
         "application/x-test",
         R"({"k":1})"},
        {"form params as JSON",
         {nullptr, {{"b", "x y"}, {"a", "1"}}, {}, "application/json", {}, {}},
         "application/json",
         R"({"a":"1","b":"x y"})"},
        {"form params URL-encoded",
         {nullptr, {{"b", "x y&z"}, {"a", "1"}}, {}, "text/plain", {}, {}},
         "application/x-www-form-urlencoded",
         "a=1&b=x%20y%26z"},
        {"JSON without form params", {nullptr, {}, {}, "application/json", {}, {}}, std::nullopt, ""},
        {"nothing at all", {nullptr, {}, {}, "text/plain", {}, {}}, std::nullopt, ""},
    };
    for (const auto& c : cases)
    {
        const RecordedRequest sent = send(c.call);
        EXPECT_EQ(sent.method, "PUT") << c.what;
        EXPECT_EQ(sent.target, "/base/op") << c.what;
        EXPECT_EQ(sent.header("Content-Type"), c.contentType) << c.what;
        EXPECT_EQ(sent.body, c.body) << c.what;
    }
}

TEST_F(ApiClientTest, FileParamsMakeAMultipartBody)
{
    auto file = std::make_shared<HttpContent>();
    file->setContentDisposition("form-data");
    file->setFileName("nvtx_1.0.0.bin");
    file->setContentType("application/octet-stream");
    // The explicit length 3 keeps the zero byte in the middle; without it the string would end
    // after the first byte.
    file->setData(std::make_shared<std::stringstream>(std::string("\x01\x00\x02", 3)));

    const RecordedRequest sent = send({nullptr, {{"note", "n"}}, {{"firmware", file}}, "multipart/form-data", {}, {}});
    const std::string prefix = "multipart/form-data; boundary=";
    const std::string contentType = sent.header("Content-Type").value_or("");
    ASSERT_EQ(contentType.rfind(prefix, 0), 0u) << contentType;
    // The boundary is not known beforehand, so it is cut out of the header and used to build the
    // expected body.
    const std::string b = contentType.substr(prefix.size());
    EXPECT_EQ(b.size(), 36u);
    // The plain parameter comes before the file, each part opens with a line break and "--" plus
    // the boundary, and the last delimiter carries two more dashes.
    EXPECT_EQ(sent.body, "\r\n--" + b + "\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nn" + "\r\n--" + b +
                             "\r\nContent-Disposition: form-data; name=\"firmware\"; filename=\"nvtx_1.0.0.bin\"\r\n"
                             "Content-Type: application/octet-stream\r\n\r\n" +
                             std::string("\x01\x00\x02", 3) + "\r\n--" + b + "--\r\n");
}

TEST_F(ApiClientTest, QueryAndHeaders)
{
    // Query values are escaped one by one, so the "&" in a becomes %26 and cannot be taken for a
    // separator.
    const RecordedRequest plain = send({nullptr, {}, {}, "", {{"X-B", "2"}, {"X-A", "1"}}, {{"b", "2 3"}, {"a", "&"}}});
    EXPECT_EQ(plain.target, "/base/op?a=%26&b=2%203");
    EXPECT_EQ(plain.header("X-A"), "1");
    EXPECT_EQ(plain.header("X-B"), "2");
    EXPECT_EQ(plain.header("User-Agent"), "configured-agent/2");

    // A User-Agent among the call's headers takes the place of the configured one.
    const RecordedRequest own = send({nullptr, {}, {}, "", {{"User-Agent", "own/1"}}, {}});
    EXPECT_EQ(own.header("User-Agent"), "own/1");
}
} // namespace
