/*
 * Runs the update check against an HTTPS server on the loopback and looks at both ends: the
 * request the server received and the description the callback was given. Tests set the canned
 * answer first and then call check(), which builds a wrapper, asks once and returns what came
 * back. Answers range from complete and sparse to refused, oversized and endless ones. A failed
 * check must come back as false with a default description, so nothing half-read reaches the
 * caller.
 */
#include "update/KVCCAPIWrapper.h"
#include "update/SystemDescription.h"

#include "https-server/HttpsTestServer.h"
#include "logger/CapturingLogger.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <thread>
#include <tuple>

namespace
{
using norvik::kalvostar::PackedVersion;
using norvik::kalvostar::SWUpdateDescription;
using norvik::testing::CannedResponse;
using norvik::testing::HttpsTestServer;

// The content type matters: the same status with text/html counts as a failure further down.
CannedResponse jsonAnswer(std::string body) { return {200, "", {{"Content-Type", "application/json"}}, body, {}}; }

// The state of a description nothing was read into; what names the case in the failure text.
void expectDefault(const SWUpdateDescription& d, const std::string& what)
{
    for (const auto& version : {d.softwareVersion, d.k40Version, d.k70Version, d.kusbVersion})
        EXPECT_TRUE(version.isZero()) << what;
    for (const bool force : {d.forceSoftwareUpdate, d.forceK40Update, d.forceK70Update, d.forceKusbUpdate})
        EXPECT_FALSE(force) << what;
    for (const auto& link : {d.softwareLink, d.k40Link, d.k70Link, d.kusbLink})
        EXPECT_TRUE(link.isEmpty()) << what;
}

class KVCCAPIWrapperTest : public ::testing::Test
{
protected:
    // The client library says once, in the log, that it loaded: load it
    // before any test watches the log.
    static void SetUpTestSuite()
    {
        norvik::testing::ClosedLoopbackPort closed;
        const KVCCAPIWrapper wrapper(UpdateServerSettings{closed.httpsUrl() + "/api/v1", "com.example.test-app"});
        // Only the loading of the library counts here, so a port nobody listens on is enough and
        // the callback ignores its result.
        wrapper.getFWUpdate({}, [](bool, const SWUpdateDescription&) {});
    }

    // Starts with no calls and ok false, so a callback that never came cannot pass for a
    // successful check.
    struct Result
    {
        int calls = 0;
        bool ok = false;
        SWUpdateDescription latest;
        std::thread::id thread;
    };

    Result check(const std::string& baseUrl, SWUpdateDescription versions = {},
                 std::chrono::milliseconds deadline = KVCCAPIWrapper::defaultDeadline)
    {
        const KVCCAPIWrapper wrapper(UpdateServerSettings{baseUrl + "/api/v1", "com.example.test-app"}, deadline);
        Result result;
        // The callback writes to a local by reference, so the call must be over before check()
        // returns. The expectations below hold it to that: exactly one callback, already made by
        // now, on the calling thread.
        wrapper.getFWUpdate(versions,
                            [&](bool ok, const SWUpdateDescription& latest)
                            {
                                ++result.calls;
                                result.ok = ok;
                                result.latest = latest;
                                result.thread = std::this_thread::get_id();
                            });
        EXPECT_EQ(result.calls, 1);
        EXPECT_EQ(result.thread, std::this_thread::get_id());
        return result;
    }

    // The framework builds a new fixture for each test, so the requests counted belong to that
    // test alone.
    HttpsTestServer server;
};

TEST_F(KVCCAPIWrapperTest, SendsTheVersionsWithTheProgramsUserAgent)
{
    server.answerAlways(jsonAnswer("{}"));
    SWUpdateDescription versions;
    versions.softwareVersion = parseVersionText("1.0.0");
    versions.k40Version = {2, 3, 4, 5};
    versions.kusbVersion = {0, 9, 0, 0};
    versions.forceK40Update = true;
    versions.k40Link = juce::URL("https://not.sent.invalid/");
    EXPECT_TRUE(check(server.baseUrl(), versions).ok);

    // Must end the test on a mismatch, since the first request is read next.
    ASSERT_EQ(server.requests().size(), 1u);
    const auto sent = server.requests()[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/api/v1/software/update");
    EXPECT_EQ(sent.header("Accept"), "application/json");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_EQ(sent.body,
              R"({"cc_version":"1.0.0.0","k40_version":"2.3.4.5","k70_version":"0.0.0.0","kusb_version":"0.9.0.0"})");

    // Identifier, fixed program version, then system, processor and language.
    const std::string agent = sent.header("User-Agent").value_or("");
    // The pattern has to match the whole header. System and processor may be any text, even empty,
    // but the language must be lower-case letters.
    std::smatch parts;
    ASSERT_TRUE(
        std::regex_match(agent, parts, std::regex(R"(com\.example\.test-app/1\.0\.0 \((.*); (.*); ([a-z]+)\))")))
        << agent;
    // Systems other than the known Windows versions share this name, so the test expects to run on
    // one of those.
    EXPECT_EQ(parts[1], "Unknown OS");
    EXPECT_EQ(parts[2], norvik::update::processorBrand().toStdString());
    // Another base address gives the same text: the agent depends on the identifier, not on the
    // server.
    EXPECT_EQ(agent, KVCCAPIWrapper(UpdateServerSettings{"https://x.invalid", "com.example.test-app"})
                         .buildUserAgent()
                         .toStdString());
}

TEST_F(KVCCAPIWrapperTest, ZeroVersionsAreSentAsZeroTexts)
{
    server.answerAlways(jsonAnswer("{}"));
    check(server.baseUrl());
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].body,
              R"({"cc_version":"0.0.0.0","k40_version":"0.0.0.0","k70_version":"0.0.0.0","kusb_version":"0.0.0.0"})");
}

TEST_F(KVCCAPIWrapperTest, MapsTheAnswer)
{
    // The versions all differ, so a value put into the wrong module shows. Three-part versions get
    // a zero fourth part: 1.4.2 becomes 1.4.2.0.
    server.answerAlways(jsonAnswer(R"({
        "cc_version": "2.1.0.7", "cc_link": "https://dl.invalid/cc_2.1.0.exe", "force_cc_update": true,
        "k40_fw_version": "1.4.2", "k40_fw_link": "https://dl.invalid/nvh_1.4.2.bin", "force_k40_fw_update": false,
        "k70_fw_version": "3.0.1", "k70_fw_link": "https://dl.invalid/k70.bin", "force_k70_fw_update": true,
        "kusb_fw_version": "0.8.1.2", "force_kusb_fw_update": true})"));
    const Result result = check(server.baseUrl());
    ASSERT_TRUE(result.ok);
    const auto& d = result.latest;
    EXPECT_EQ(d.softwareVersion, PackedVersion(2, 1, 0, 7));
    EXPECT_EQ(d.softwareLink, juce::URL("https://dl.invalid/cc_2.1.0.exe"));
    EXPECT_TRUE(d.forceSoftwareUpdate);
    EXPECT_EQ(d.k40Version, PackedVersion(1, 4, 2, 0));
    EXPECT_EQ(d.k40Link.toString(false), "https://dl.invalid/nvh_1.4.2.bin");
    EXPECT_FALSE(d.forceK40Update);
    EXPECT_EQ(d.k70Version, PackedVersion(3, 0, 1, 0));
    EXPECT_EQ(d.k70Link.toString(false), "https://dl.invalid/k70.bin");
    EXPECT_TRUE(d.forceK70Update);
    EXPECT_EQ(d.kusbVersion, PackedVersion(0, 8, 1, 2));
    // A missing link stays empty; the rest of the module is kept.
    EXPECT_TRUE(d.kusbLink.isEmpty());
    EXPECT_TRUE(d.forceKusbUpdate);
}

// Answers that arrive but say little are a successful check with defaults.
TEST_F(KVCCAPIWrapperTest, SparseAnswersSucceed)
{
    // An array in place of an object, a number where a text belongs and a null flag all count as
    // not given. "2.1" has fewer than three parts, so it reads as the zero version.
    for (const char* body : {"{}", "[]", R"({"cc_version":"2.1","k40_fw_version":7,"force_cc_update":null})"})
    {
        server.answerAlways(jsonAnswer(body));
        const Result result = check(server.baseUrl());
        EXPECT_TRUE(result.ok) << body;
        expectDefault(result.latest, body);
    }
}

TEST_F(KVCCAPIWrapperTest, EveryFailureGivesFalseAndADefaultDescription)
{
    // A usable version and link, so that reading the body despite a bad status or content type
    // would show up as 9.9.9 instead of the defaults.
    const std::string answer = R"({"cc_version":"9.9.9","cc_link":"https://dl.invalid/x.exe"})";
    // An empty body is no JSON and fails, whereas the empty object in the test above succeeds.
    const std::pair<const char*, CannedResponse> cases[] = {
        {"400", {400, "Bad Request", {{"Content-Type", "application/json"}}, answer, {}}},
        {"404", {404, "Not Found", {}, "missing", {}}},
        {"503", {503, "Service Unavailable", {}, "", {}}},
        {"wrong content type", {200, "", {{"Content-Type", "text/html"}}, answer, {}}},
        {"not JSON", jsonAnswer("<html></html>")},
        {"empty body", jsonAnswer("")},
    };
    for (const auto& [what, response] : cases)
    {
        server.answerAlways(response);
        const Result result = check(server.baseUrl());
        EXPECT_FALSE(result.ok) << what;
        expectDefault(result.latest, what);
    }
}

// The whole call has one deadline, however the server drips its answer: the
// HTTP client's own time-out starts again with every chunk.
TEST_F(KVCCAPIWrapperTest, AnAnswerTricklingForeverEndsAtTheDeadline)
{
    // The object is never closed but already holds a readable version, so a partial result would
    // be noticed. Chunked coding lets the body go on without a length announced in advance.
    CannedResponse dripping = jsonAnswer("{\"cc_version\":\"9.9.9\"  ");
    dripping.repeatedBodyBytes = CannedResponse::endlessBody;
    dripping.trickle = std::chrono::milliseconds(100);
    dripping.chunked = true;
    server.answerAlways(dripping);

    norvik::testing::CapturingLogger log;
    const Result result = check(server.baseUrl(), {}, std::chrono::milliseconds(1500));
    EXPECT_FALSE(result.ok);
    expectDefault(result.latest, "late");
    // The whole log is compared, so the deadline of 1500 ms must give exactly one line, with the
    // time written as 1.5 s.
    EXPECT_EQ(log.lines, std::vector<std::string>{"Update check failed: no whole answer within 1.5 s"});
    // The call was ended, not left dripping.
    ASSERT_TRUE(server.waitForAnswersSent(1, std::chrono::seconds(20)));
    EXPECT_FALSE(server.answersSent()[0].whole);
}

// A failed check is not logged; only what the program's own bounds refuse is.
TEST_F(KVCCAPIWrapperTest, OnlyRefusalsOfOurOwnBoundsAreLogged)
{
    CannedResponse huge = jsonAnswer("{}");
    // 2 MiB of filler is twice the limit of 1048576 bytes named in the expected message.
    huge.repeatedBodyBytes = 2 * 1024 * 1024;
    norvik::testing::ClosedLoopbackPort closed;
    const std::tuple<const char*, CannedResponse, bool> cases[] = {
        {"503", {503, "", {}, "down", {}}, false},
        {"not JSON", jsonAnswer("<html></html>"), false},
        {"too large", huge, true},
    };
    for (const auto& [what, response, logged] : cases)
    {
        SCOPED_TRACE(what);
        server.answerAlways(response);
        // A new logger for each case, so that lines from an earlier one are not counted.
        norvik::testing::CapturingLogger log;
        EXPECT_FALSE(check(server.baseUrl()).ok);
        ASSERT_EQ(log.lines.size(), logged ? 1u : 0u);
        if (logged)
        {
            EXPECT_NE(log.lines[0].find("Update check failed: "), std::string::npos) << log.lines[0];
            EXPECT_NE(log.lines[0].find("answer larger than 1048576 bytes"), std::string::npos) << log.lines[0];
        }
    }
    // The closed port stands outside the table because it needs another address than the server's.
    norvik::testing::CapturingLogger log;
    EXPECT_FALSE(check(closed.httpsUrl()).ok);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(KVCCAPIWrapperTest, UnreachableOrUnverifiableServersFail)
{
    norvik::testing::ClosedLoopbackPort closed;
    const Result refused = check(closed.httpsUrl());
    EXPECT_FALSE(refused.ok);
    expectDefault(refused.latest, "closed port");

    norvik::testing::TestCertificateAuthority stranger("Stranger CA");
    // The certificate names the right address, so its unknown issuer is what the client has to
    // refuse.
    HttpsTestServer impostor(stranger.issueServerCertificate("IP:127.0.0.1"));
    impostor.answerAlways(jsonAnswer(R"({"cc_version":"9.9.9"})"));
    const Result untrusted = check(impostor.baseUrl());
    EXPECT_FALSE(untrusted.ok);
    expectDefault(untrusted.latest, "untrusted");
    // The refusal comes during the TLS handshake, before any request is sent, so the impostor sees
    // neither versions nor user agent.
    EXPECT_TRUE(impostor.requests().empty());
}

TEST(UpdateServerLibrary, LoadsTheClientAndNamesWhatIsMissing)
{
    juce::String problem;
    EXPECT_NE(KVCCAPIWrapper::loadServerLibrary(norvik::update::updateServerLibraryName, problem), nullptr);
    EXPECT_TRUE(problem.isEmpty()) << problem;

    EXPECT_EQ(KVCCAPIWrapper::loadServerLibrary("libnorvik_no_such_client.so", problem), nullptr);
    EXPECT_TRUE(problem.contains("libnorvik_no_such_client.so")) << problem;

    // A library without the entry point: the C library is loaded anyway.
    problem.clear();
    // A library that loads but lacks the entry point still gives null, and the text then names the
    // missing call.
    EXPECT_EQ(KVCCAPIWrapper::loadServerLibrary("libc.so.6", problem), nullptr);
    EXPECT_TRUE(problem.contains(norvik::update::makeUpdateServerCallName)) << problem;
}
} // namespace
