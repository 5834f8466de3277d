/*
 * Exercises the loopback server through real clients: cpprest over HTTPS, JUCE over plain HTTP,
 * and a bare socket for the port that refuses. The server tests set what is answered before the
 * client asks, block until the response or an error is there, then compare it and, in some, the
 * server's own records with what was set and sent. The HTTPS server is made before its client,
 * since its constructor prepares the trust the client verifies against.
 */
#include "https-server/HttpsTestServer.h"

#include <cpprest/http_client.h>
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
using norvik::testing::CannedResponse;
using norvik::testing::HttpsTestServer;
using web::http::client::http_client;

// Blocks until the body is complete. The true argument skips the Content-Type check, so
// application/octet-stream and answers without a type can be read as text too.
std::string bodyOf(web::http::http_response& response) { return response.extract_utf8string(true).get(); }

// A client at the library's defaults verifies the server against the
// authority the process trusts, and the request arrives as sent.
TEST(HttpsTestServer, AnswersAVerifyingClientAndRecordsTheRequest)
{
    HttpsTestServer server;
    server.answerAlways({201, "Made Here", {{"Content-Type", "text/x-test"}, {"X-Extra", "1"}}, "answer", {}});

    web::http::http_request request(web::http::methods::POST);
    request.set_request_uri("/a/b?c=d");
    request.headers().add("X-Mixed-Case", "Value");
    request.set_body(std::string("payload"), "text/plain");
    auto response = http_client(server.baseUrl()).request(request).get();

    EXPECT_EQ(response.status_code(), 201);
    EXPECT_EQ(response.reason_phrase(), "Made Here");
    EXPECT_EQ(response.headers().content_type(), "text/x-test");
    EXPECT_EQ(response.headers()["X-Extra"], "1");
    EXPECT_EQ(bodyOf(response), "answer");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/a/b?c=d");
    EXPECT_EQ(requests[0].header("x-mixed-case"), "Value");
    EXPECT_EQ(requests[0].header("Content-Type"), "text/plain");
    EXPECT_EQ(requests[0].body, "payload");
    EXPECT_FALSE(requests[0].header("X-Absent").has_value());
}

// Only a GET of the exact target finds the file: another path and a POST to the same path both
// fall to the responder, which isn't set.
TEST(HttpsTestServer, ServesFilesAndAnswers404WithoutResponder)
{
    HttpsTestServer server;
    // The explicit length keeps all 6 bytes; without it the string would end at the leading null.
    const std::string firmware("\x00\x01\x02\xff\r\n", 6);
    server.serveFile("/files/nvh.bin", firmware);

    http_client client(server.baseUrl());
    auto file = client.request(web::http::methods::GET, "/files/nvh.bin").get();
    EXPECT_EQ(file.status_code(), 200);
    EXPECT_EQ(file.headers().content_type(), "application/octet-stream");
    EXPECT_EQ(bodyOf(file), firmware);

    EXPECT_EQ(client.request(web::http::methods::GET, "/files/other.bin").get().status_code(), 404);
    EXPECT_EQ(client.request(web::http::methods::POST, "/files/nvh.bin").get().status_code(), 404);
}

// The plain form is for JUCE's downloads, which only trust the system's authorities.
TEST(HttpsTestServer, PlainServerServesJuceDownloads)
{
    HttpsTestServer server{HttpsTestServer::PlainHttp{}};
    const std::string installer(70000, 'x');
    server.serveFile("/cc_1.2.3.exe", installer);

    juce::MemoryBlock downloaded;
    ASSERT_TRUE(juce::URL(server.baseUrl() + "/cc_1.2.3.exe").readEntireBinaryStream(downloaded));
    EXPECT_EQ(downloaded.toString().toStdString(), installer);
    EXPECT_EQ(server.baseUrl().rfind("http://", 0), 0u);
}

// The certificate names the right address, so it is the unknown signer that fails it. The
// handshake breaks off before any request is sent, hence none recorded.
TEST(HttpsTestServer, UntrustedCertificateFailsVerification)
{
    norvik::testing::TestCertificateAuthority stranger("Stranger CA");
    HttpsTestServer server(stranger.issueServerCertificate("IP:127.0.0.1"));
    server.answerAlways({});

    EXPECT_THROW(http_client(server.baseUrl()).request(web::http::methods::GET, "/").get(), web::http::http_exception);
    EXPECT_TRUE(server.requests().empty());
}

TEST(HttpsTestServer, DelayedAnswerComesAfterTheDelay)
{
    HttpsTestServer server;
    server.answerAlways({200, "", {}, "late", std::chrono::milliseconds(300)});
    // Started before the request, so the measured time includes the whole delay; only a lower
    // bound is checked, as a slow machine may take longer.
    const auto start = std::chrono::steady_clock::now();
    auto response = http_client(server.baseUrl()).request(web::http::methods::GET, "/").get();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_EQ(bodyOf(response), "late");
}

// Trickled answers come byte by byte, as one-byte chunks when asked; whole in the end.
TEST(HttpsTestServer, TrickledAnswersArriveWhole)
{
    for (const bool chunked : {false, true})
    {
        SCOPED_TRACE(chunked ? "chunked" : "with a length");
        HttpsTestServer server;
        CannedResponse answer{200, "", {}, "abc", {}};
        answer.trickle = std::chrono::milliseconds(10);
        answer.chunked = chunked;
        server.answerAlways(answer);
        auto response = http_client(server.baseUrl()).request(web::http::methods::GET, "/").get();
        EXPECT_EQ(response.headers().has("Transfer-Encoding"), chunked);
        EXPECT_EQ(bodyOf(response), "abc");
        // The client can have the whole body before the server has noted the end of the
        // connection, so answersSent()[0] may not exist yet without this wait.
        ASSERT_TRUE(server.waitForAnswersSent(1, std::chrono::seconds(10)));
        // Counts body bytes alone: 3 in the chunked round too, without the chunk sizes around
        // them.
        EXPECT_EQ(server.answersSent()[0].bodyBytes, 3u);
        EXPECT_TRUE(server.answersSent()[0].whole);
    }
}

TEST(ClosedLoopbackPort, RefusesConnections)
{
    norvik::testing::ClosedLoopbackPort closed;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // A failed socket would make connect fail as well, but with another errno.
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(closed.port());
    EXPECT_NE(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // Read straight after connect, before another call can overwrite it.
    EXPECT_EQ(errno, ECONNREFUSED);
    ::close(fd);
}
} // namespace
