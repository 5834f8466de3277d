/*
 * Runs DefaultApi's update call end to end against a local HTTPS server and checks both the
 * request sent and how each kind of answer ends. makeApi() builds configuration, client and API in
 * that order, call() waits for the result and sorts any exception into an Outcome, and callWith()
 * sets the server's answer first. The tests can therefore compare outcomes as plain data instead
 * of each catching exceptions. They cover accepted, sparse and refused answers, the size bound,
 * time-outs, connection failures and certificate checks.
 */
#include "update/rest-client/api/DefaultApi.h"
#include "update/rest-client/ApiException.h"

#include "https-server/HttpsTestServer.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using namespace org::openapitools::client;
using api::ApiException;
using model::SoftwareUpdateRequest;
using model::SoftwareUpdateResponse;
using norvik::testing::CannedResponse;
using norvik::testing::HttpsTestServer;

// Leaves out several members on purpose, among them kusb_fw_link, so that the tests can also see a
// field stay unset in an otherwise good answer.
const char* const fullAnswer = R"({"cc_version":"2.0.0","cc_link":"https://u.invalid/cc.exe","force_cc_update":true,)"
                               R"("k40_fw_version":"1.2.3.4","kusb_fw_version":"3.2.1"})";

CannedResponse jsonAnswer(std::string body, std::string contentType = "application/json")
{
    return {200, "", {{"Content-Type", std::move(contentType)}}, std::move(body), {}};
}

// How one call ended.
struct Outcome
{
    // Stays null if the call throws.
    std::shared_ptr<SoftwareUpdateResponse> response;
    // Holds a value only after an ApiException, so comparing it with an empty optional also proves
    // that no such exception came.
    std::optional<int> apiCode;
    std::string message;
    std::string content;
    bool jsonError = false;
    bool httpError = false;
};

class DefaultApiTest : public ::testing::Test
{
protected:
    // The tune function runs after the defaults are set and before the client is built, so it can
    // override any of them. The client is also kept in the fixture, where a test can reach it; a
    // second makeApi() replaces that pointer, while the earlier API keeps the client it was given.
    std::shared_ptr<api::DefaultApi> makeApi(const std::string& baseUrl,
                                             std::function<void(api::ApiConfiguration&)> tune = {})
    {
        auto configuration = std::make_shared<api::ApiConfiguration>();
        configuration->setBaseUrl(baseUrl + "/api/v1");
        configuration->setUserAgent("configured-agent/0");
        if (tune)
            tune(*configuration);
        client = std::make_shared<api::ApiClient>(configuration);
        return std::make_shared<api::DefaultApi>(client);
    }

    // The default argument is evaluated anew at each call, so calls do not share a request object.
    Outcome call(const std::shared_ptr<api::DefaultApi>& defaultApi,
                 std::shared_ptr<SoftwareUpdateRequest> request = std::make_shared<SoftwareUpdateRequest>())
    {
        Outcome outcome;
        try
        {
            // Both the call and get() stand inside the try block, because an error can be thrown
            // at once or be stored in the task and rethrown by get().
            outcome.response = defaultApi->softwareUpdatePost("given-agent/1 (x; y; en)", request).get();
        }
        catch (const ApiException& e)
        {
            outcome.apiCode = e.error_code().value();
            outcome.message = e.what();
            // The exception may carry no content stream. If it does, the stream is read to its
            // end, which leaves nothing for a second reader.
            if (e.getContent())
                outcome.content.assign(std::istreambuf_iterator<char>(*e.getContent()), {});
        }
        catch (const web::json::json_exception& e)
        {
            outcome.jsonError = true;
            outcome.message = e.what();
        }
        catch (const web::http::http_exception& e)
        {
            // Handlers are tried in order, so this flag means an HTTP library error that was not
            // an ApiException, such as a failed connection or a time-out.
            outcome.httpError = true;
            outcome.message = e.what();
        }
        return outcome;
    }

    Outcome callWith(const CannedResponse& answer)
    {
        server.answerAlways(answer);
        return call(makeApi(server.baseUrl()));
    }

    // Declared before client, so it is destroyed after it.
    HttpsTestServer server;
    std::shared_ptr<api::ApiClient> client;
};

TEST_F(DefaultApiTest, SendsTheUpdateRequest)
{
    server.answerAlways(jsonAnswer("{}"));
    auto request = std::make_shared<SoftwareUpdateRequest>();
    request->setCcVersion("1.0.0.0");
    request->setK40Version("2.3.4.0");
    request->setK70Version("0.0.0.0");
    request->setKusbVersion("5.6.7.8");
    // An assertion, not an expectation: without a successful call there would be no point in
    // looking at the recorded request.
    ASSERT_TRUE(call(makeApi(server.baseUrl()), request).response);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& sent = requests[0];
    // The client must write the members in exactly this order, because the body is compared as
    // text and its size gives the expected Content-Length.
    const std::string body =
        R"({"cc_version":"1.0.0.0","k40_version":"2.3.4.0","k70_version":"0.0.0.0","kusb_version":"5.6.7.8"})";
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/api/v1/software/update");
    EXPECT_EQ(sent.header("Accept"), "application/json");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_EQ(sent.header("Content-Length"), std::to_string(body.size()));
    // The call's own text, not the configuration's.
    EXPECT_EQ(sent.header("User-Agent"), "given-agent/1 (x; y; en)");
    EXPECT_EQ(sent.body, body);
}

TEST_F(DefaultApiTest, DefaultHeadersGoAlong)
{
    server.answerAlways(jsonAnswer("{}"));
    // The outcome is ignored, since only the header that reached the server matters here.
    call(makeApi(server.baseUrl(), [](api::ApiConfiguration& c) { c.getDefaultHeaders()["X-Client"] = "norvik"; }));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].header("X-Client"), "norvik");
}

TEST_F(DefaultApiTest, EmptyRequestThrowsFromTheCall)
{
    // The exception is expected from the call itself, before any task exists, so the test needs no
    // get() and the server must have seen nothing.
    const auto defaultApi = makeApi(server.baseUrl());
    try
    {
        (void)defaultApi->softwareUpdatePost("agent", nullptr);
        FAIL() << "no exception";
    }
    catch (const ApiException& e)
    {
        EXPECT_EQ(e.error_code().value(), 400);
        EXPECT_STREQ(e.what(),
                     "Missing required parameter 'softwareUpdateRequest' when calling DefaultApi->softwareUpdatePost");
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(DefaultApiTest, AcceptedAnswers)
{
    struct Case
    {
        const char* what;
        CannedResponse answer;
    };
    // The media type counts without its parameters, so a charset does no harm. Status 399 marks
    // the edge: anything below 400 is read as a normal answer, whatever its reason phrase.
    const Case cases[] = {
        {"json", jsonAnswer(fullAnswer)},
        {"json with charset", jsonAnswer(fullAnswer, "application/json; charset=utf-8")},
        {"status below 400", {399, "Almost", {{"Content-Type", "application/json"}}, fullAnswer, {}}},
    };
    for (const auto& c : cases)
    {
        const Outcome outcome = callWith(c.answer);
        ASSERT_TRUE(outcome.response) << c.what << ": " << outcome.message;
        EXPECT_EQ(outcome.response->getCcVersion(), "2.0.0") << c.what;
        EXPECT_EQ(outcome.response->getCcLink(), "https://u.invalid/cc.exe") << c.what;
        EXPECT_TRUE(outcome.response->isForceCcUpdate()) << c.what;
        EXPECT_EQ(outcome.response->getK40FwVersion(), "1.2.3.4") << c.what;
        EXPECT_EQ(outcome.response->getKusbFwVersion(), "3.2.1") << c.what;
        EXPECT_FALSE(outcome.response->kusbFwLinkIsSet()) << c.what;
    }
}

// Answers that parse but carry little: the call succeeds with what there is.
TEST_F(DefaultApiTest, SparseAnswersYieldUnsetFields)
{
    struct Case
    {
        const char* body;
        std::string asJson;
    };
    // An array sets nothing, even with an object inside it. In the last case the null cc_version
    // stays unset and is not written back, "yes" is no boolean and becomes false but set, the
    // number 4 becomes an empty string but set, and the unknown member is dropped. A wrong type
    // therefore does not fail the call.
    const Case cases[] = {
        {"{}", "{}"},
        {R"([{"cc_version":"9.9.9"}])", "{}"},
        {R"({"cc_version":null,"cc_link":"l","force_cc_update":"yes","k40_fw_version":4,"extra":1})",
         R"({"cc_link":"l","force_cc_update":false,"k40_fw_version":""})"},
    };
    for (const auto& c : cases)
    {
        const Outcome outcome = callWith(jsonAnswer(c.body));
        ASSERT_TRUE(outcome.response) << c.body << ": " << outcome.message;
        EXPECT_EQ(outcome.response->toJson().serialize(), c.asJson) << c.body;
    }
}

TEST_F(DefaultApiTest, RefusedAnswersFailTheCall)
{
    struct Case
    {
        const char* what;
        CannedResponse answer;
        std::optional<int> apiCode;
        std::string message;
        std::string content;
        bool jsonError = false;
    };
    // Three kinds of failure meet here. A status of 400 or more is passed on with its reason
    // phrase and body. A media type that is not accepted becomes code 500, although the server
    // answered 200. A body that does not parse raises a JSON exception, so there is no API code.
    const Case cases[] = {
        {"400",
         {400, "Bad Versions", {{"Content-Type", "text/plain"}}, "no such version", {}},
         400,
         "error calling softwareUpdatePost: Bad Versions",
         "no such version"},
        {"404 with a JSON body",
         {404, "Nothing Here", {{"Content-Type", "application/json"}}, R"({"error":"gone"})", {}},
         404,
         "error calling softwareUpdatePost: Nothing Here",
         R"({"error":"gone"})"},
        {"500 without body", {500, "Broken", {}, "", {}}, 500, "error calling softwareUpdatePost: Broken", ""},
        {"wrong media type", jsonAnswer("<html>hello</html>", "text/html"), 500,
         "error calling softwareUpdatePost: unexpected response type: text/html", "<html>hello</html>"},
        {"media type in other letter case", jsonAnswer(fullAnswer, "Application/JSON"), 500,
         "error calling softwareUpdatePost: unexpected response type: Application/JSON", fullAnswer},
        {"not JSON", jsonAnswer("this is not json"), std::nullopt, "", "", true},
        {"truncated JSON", jsonAnswer(R"({"cc_version":"1.)"), std::nullopt, "", "", true},
        {"empty body", jsonAnswer(""), std::nullopt, "", "", true},
    };
    for (const auto& c : cases)
    {
        const Outcome outcome = callWith(c.answer);
        EXPECT_FALSE(outcome.response) << c.what;
        EXPECT_EQ(outcome.apiCode, c.apiCode) << c.what << ": " << outcome.message;
        EXPECT_EQ(outcome.jsonError, c.jsonError) << c.what << ": " << outcome.message;
        // For JSON errors only the kind is checked, as the text of the message belongs to the JSON
        // library.
        if (c.apiCode)
        {
            EXPECT_EQ(outcome.message, c.message) << c.what;
            EXPECT_EQ(outcome.content, c.content) << c.what;
        }
    }
}

// A 200 MB answer once grew the process by 400 MB and more before it failed.
TEST_F(DefaultApiTest, AnswersOverTheBoundAreRefusedWhileTheyArrive)
{
    // Decimal megabytes: 200,000,000 bytes, about 190 times the bound of 1,048,576.
    constexpr std::uint64_t twoHundredMB = 200ull * 1000 * 1000;
    const std::string tooLarge = "error calling softwareUpdatePost: answer larger than 1048576 bytes";
    struct Case
    {
        const char* what;
        std::uint64_t bodyBytes;
    };
    const Case cases[] = {
        {"200 MB with its length", twoHundredMB},
        {"endless, without a length", CannedResponse::endlessBody},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Taken before the call so that the wait below is for this case's answer and not for the
        // one before it.
        const auto sentBefore = server.answersSent().size();
        CannedResponse answer = jsonAnswer("[1,2,3,4,5,6,7,8] ");
        // The server repeats the short body until this many bytes are sent, so the test itself
        // never holds the large answer in memory.
        answer.repeatedBodyBytes = c.bodyBytes;
        const Outcome outcome = callWith(answer);
        EXPECT_FALSE(outcome.response);
        EXPECT_EQ(outcome.apiCode, 500);
        EXPECT_EQ(outcome.message, tooLarge);

        // The client can give up before the server notices, so the server's own record has to be
        // waited for before it is read.
        ASSERT_TRUE(server.waitForAnswersSent(sentBefore + 1, std::chrono::seconds(30)));
        const auto sent = server.answersSent().back();
        EXPECT_FALSE(sent.whole) << "the client read the body to its end";
        // The limit of 64 MiB lies far above the bound, since the server may hand over bytes that
        // sit in network buffers and that the client never reads. It is still well below 200 MB.
        EXPECT_LT(sent.bodyBytes, 64u * 1024 * 1024);
    }

    // Up to the bound, an answer reads.
    const Outcome atTheBound = callWith(jsonAnswer("{}" + std::string(1024 * 1024 - 2, ' ')));
    EXPECT_TRUE(atTheBound.response) << atTheBound.message;
    // Spaces after the value are valid JSON, so size alone decides: 2 + 1,048,574 = 1,048,576
    // bytes passed above, and one more space makes 1,048,577, which is refused.
    const Outcome pastTheBound = callWith(jsonAnswer("{}" + std::string(1024 * 1024 - 1, ' ')));
    EXPECT_EQ(pastTheBound.message, tooLarge);
}

TEST_F(DefaultApiTest, AnErrorAnswerKeepsTheStartOfALargeBody)
{
    CannedResponse answer{503, "Busy", {{"Content-Type", "text/plain"}}, "0123456789abcdef", {}};
    // An error status wins over the size bound: the caller gets 503 and the server's reason, not
    // the message about a too large answer.
    answer.repeatedBodyBytes = CannedResponse::endlessBody;
    const Outcome outcome = callWith(answer);
    EXPECT_EQ(outcome.apiCode, 503);
    EXPECT_EQ(outcome.message, "error calling softwareUpdatePost: Busy");
    // Just the first 65,536 bytes are kept, enough for a diagnosis without following an endless
    // body.
    EXPECT_EQ(outcome.content.size(), 64u * 1024);
    // The body repeats after 16 characters, so characters 17 to 20 are "0123" again.
    EXPECT_EQ(outcome.content.substr(0, 20), "0123456789abcdef0123");
    ASSERT_TRUE(server.waitForAnswersSent(1, std::chrono::seconds(30)));
    EXPECT_FALSE(server.answersSent().back().whole);
}

TEST_F(DefaultApiTest, ResponseHandlerSeesStatusAndHeaders)
{
    server.answerAlways({404, "", {{"X-Trace", "abc"}}, "", {}});
    // makeApi() has to come first, because it creates the client that the handler is attached to
    // and that defaultApi shares.
    const auto defaultApi = makeApi(server.baseUrl());
    std::optional<unsigned short> status;
    std::string trace;
    client->setResponseHandler(
        [&](unsigned short code, const web::http::http_headers& headers)
        {
            status = code;
            // Header names are looked up without regard to letter case, so "x-trace" finds
            // "X-Trace".
            trace = headers.find("x-trace")->second;
        });
    // The handler runs even though the call ends in an exception. Since call() waits for that end,
    // the captured locals can be read right after it.
    EXPECT_EQ(call(defaultApi).apiCode, 404);
    EXPECT_EQ(status, 404);
    EXPECT_EQ(trace, "abc");
}

// The server holds its answer well past the client's short time-out.
TEST_F(DefaultApiTest, SlowAnswerTimesOut)
{
    server.answerAlways({200, "", {{"Content-Type", "application/json"}}, "{}", std::chrono::seconds(6)});
    const Outcome outcome = call(makeApi(server.baseUrl(),
                                         [](api::ApiConfiguration& c)
                                         {
                                             web::http::client::http_client_config config;
                                             // One second against the server's six leaves a wide
                                             // margin, so a slow machine does not turn the result
                                             // around.
                                             config.set_timeout(std::chrono::seconds(1));
                                             c.setHttpConfig(config);
                                         }));
    EXPECT_TRUE(outcome.httpError) << outcome.message;
    EXPECT_FALSE(outcome.response);
    // The request did arrive, so the time ran out while waiting for the answer and not while
    // connecting. The count of one also shows that it was not sent again.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(DefaultApiTest, ClosedPortFails)
{
    norvik::testing::ClosedLoopbackPort closed;
    const Outcome outcome = call(makeApi(closed.httpsUrl()));
    EXPECT_TRUE(outcome.httpError) << outcome.message;
}

// Certificates are verified, and no configuration turns that off.
TEST_F(DefaultApiTest, UnverifiableServersAreRefused)
{
    norvik::testing::TestCertificateAuthority stranger("Stranger CA");
    const auto& trusted = norvik::testing::TestCertificateAuthority::trustedForThisProcess();
    struct Case
    {
        const char* what;
        norvik::testing::PemCredentials credentials;
    };
    // Each case breaks one condition only: the first certificate names the right host but comes
    // from an unknown authority, the second comes from the accepted authority but names other
    // hosts.
    const Case cases[] = {
        {"untrusted authority", stranger.issueServerCertificate("IP:127.0.0.1,DNS:localhost")},
        {"other host", trusted.issueServerCertificate("DNS:elsewhere.invalid,IP:127.0.0.2")},
    };
    for (const auto& c : cases)
    {
        HttpsTestServer impostor(c.credentials);
        impostor.answerAlways(jsonAnswer(fullAnswer));
        // The second pass asks the HTTP library to skip validation and must still fail in the same
        // way.
        for (const bool askToSkipChecks : {false, true})
        {
            const Outcome outcome = call(makeApi(impostor.baseUrl(),
                                                 [&](api::ApiConfiguration& configuration)
                                                 {
                                                     web::http::client::http_client_config config;
                                                     config.set_validate_certificates(!askToSkipChecks);
                                                     configuration.setHttpConfig(config);
                                                 }));
            EXPECT_TRUE(outcome.httpError) << c.what << askToSkipChecks;
            EXPECT_FALSE(outcome.response) << c.what << askToSkipChecks;
        }
        // The connection ends during the handshake, so no request, and with it no version data,
        // reaches the server.
        EXPECT_TRUE(impostor.requests().empty()) << c.what;
    }
    // The run's own server passes the same checks.
    server.answerAlways(jsonAnswer("{}"));
    EXPECT_TRUE(call(makeApi(server.baseUrl())).response);
}
} // namespace
