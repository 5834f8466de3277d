#pragma once

#include "https-server/TestCertificateAuthority.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace norvik::testing
{

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One request as it arrived: headers in wire order, names as sent.
struct RecordedRequest
{
    std::string method;
    std::string target;
    HeaderList headers;
    std::string body;

    // The first header of that name (compared without regard to case).
    std::optional<std::string> header(const std::string& name) const;
};

// What the server answers. No header is added but Content-Length and
// "Connection: close"; an empty reason gives the status's standard phrase.
struct CannedResponse
{
    int status = 200;
    std::string reason;
    HeaderList headers;
    std::string body;
    // Held back this long before the answer is written.
    std::chrono::milliseconds delay{0};
    // Not 0: the body is `body` repeated to this many bytes, written as it
    // goes (never held whole); endlessBody repeats it until the client goes
    // away, without a Content-Length.
    std::uint64_t repeatedBodyBytes = 0;
    // Not 0: the body (repeated as above, if asked) goes out one byte at a
    // time, each followed by this pause.
    std::chrono::milliseconds trickle{0};
    // With trickle: each byte a chunk of its own ("Transfer-Encoding:
    // chunked"), never a Content-Length.
    bool chunked = false;

    static constexpr std::uint64_t endlessBody = UINT64_MAX;
};

// How far one answer got.
struct SentAnswer
{
    std::uint64_t bodyBytes = 0;
    // The whole answer was written; false when the client went away first.
    bool whole = false;
};

// A loopback HTTP server for tests, on 127.0.0.1 and a free port, serving on
// one thread of its own ("HttpsTestServer") until it is destroyed. It records
// every request, answers GET requests for served files, and all others with
// the responder's answer (404 while no responder is set). One request per
// connection.
class HttpsTestServer
{
public:
    using Responder = std::function<CannedResponse(const RecordedRequest&)>;

    // HTTPS with a certificate for 127.0.0.1 and localhost, issued by the
    // authority this process trusts.
    HttpsTestServer();
    // HTTPS with the given certificate and key.
    explicit HttpsTestServer(const PemCredentials& credentials);
    // Plain HTTP, for clients that can't be pointed at the test authority.
    struct PlainHttp
    {
    };
    explicit HttpsTestServer(PlainHttp);
    ~HttpsTestServer();

    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    uint16_t port() const;
    // "https://127.0.0.1:<port>" (or http:// for a plain server), no trailing slash.
    std::string baseUrl() const;

    void setResponder(Responder responder);
    // Answers every request with the same response.
    void answerAlways(CannedResponse response);
    // GET of exactly this target answers 200 with the bytes, after the delay.
    // Serving a target again replaces what it served.
    void serveFile(const std::string& target, std::string bytes,
                   const std::string& contentType = "application/octet-stream",
                   std::chrono::milliseconds delay = std::chrono::milliseconds(0));

    std::vector<RecordedRequest> requests() const;
    // Waits until at least count requests arrived; false on time-out.
    bool waitForRequests(size_t count, std::chrono::milliseconds timeout) const;

    // One per answer whose connection has ended, in that order.
    std::vector<SentAnswer> answersSent() const;
    // Waits until at least count answers ended; false on time-out.
    bool waitForAnswersSent(size_t count, std::chrono::milliseconds timeout) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

// A loopback port that refuses connections: bound, never listening, and held
// so no one else takes it while the object lives.
class ClosedLoopbackPort
{
public:
    ClosedLoopbackPort();
    ~ClosedLoopbackPort();

    ClosedLoopbackPort(const ClosedLoopbackPort&) = delete;
    ClosedLoopbackPort& operator=(const ClosedLoopbackPort&) = delete;

    uint16_t port() const { return number; }
    std::string httpsUrl() const;

private:
    int socketFd = -1;
    uint16_t number = 0;
};

} // namespace norvik::testing
