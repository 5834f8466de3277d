#include "https-server/HttpsTestServer.h"

#include "norvik/WorkerThread.h"

// Boost 1.74 looks for clang's coroutines in libc++ only; clang has them with
// libstdc++ as well.
#if defined(__clang__) && !defined(BOOST_ASIO_HAS_CO_AWAIT) && defined(__cpp_impl_coroutine)
#define BOOST_ASIO_HAS_CO_AWAIT 1
#endif

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <arpa/inet.h>
#include <condition_variable>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <stdexcept>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace norvik::testing
{

namespace net = boost::asio;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;

// Compares names without regard to case, as HTTP field names require. With a repeated header the
// first one received wins.
std::optional<std::string> RecordedRequest::header(const std::string& name) const
{
    for (const auto& [key, value] : headers)
        if (::strcasecmp(key.c_str(), name.c_str()) == 0)
            return value;
    return std::nullopt;
}

namespace
{
const PemCredentials& runServerCredentials()
{
    // Issued once, on first use, and shared by the default-constructed servers of the process.
    static const PemCredentials credentials =
        TestCertificateAuthority::trustedForThisProcess().issueServerCertificate("IP:127.0.0.1,DNS:localhost");
    return credentials;
}

struct ServedFile
{
    std::string bytes;
    std::string contentType;
    std::chrono::milliseconds delay{0};
};
} // namespace

// The coroutines run on the one I/O thread and need no locking among themselves. The mutex guards
// what they share with test threads: requests, answers, responder and files. The port and the TLS
// context are set before the thread starts and not changed afterwards.
struct HttpsTestServer::Impl
{
    explicit Impl(const PemCredentials* credentials)
    {
        if (credentials != nullptr)
        {
            tls.emplace(net::ssl::context::tls_server);
            tls->use_certificate_chain(net::buffer(credentials->certificate));
            tls->use_private_key(net::buffer(credentials->privateKey), net::ssl::context::pem);
        }
        // Port 0 lets the system pick a free one, so servers can run side by side; the chosen
        // number is read back below.
        const tcp::endpoint loopback(net::ip::make_address("127.0.0.1"), 0);
        acceptor.open(loopback.protocol());
        acceptor.bind(loopback);
        acceptor.listen();
        port = acceptor.local_endpoint().port();
        // Queued before the thread starts: with no work pending, io.run() would return at once and
        // nothing would be served.
        net::co_spawn(io, acceptLoop(), net::detached);
        thread.start();
    }

    ~Impl()
    {
        // Makes run() return even while connections are open, for example in the middle of an
        // endless body. Coroutines still suspended are destroyed with the context and leave no
        // entry in answers.
        io.stop();
        thread.stop();
    }

    net::awaitable<void> acceptLoop()
    {
        for (;;)
        {
            boost::system::error_code error;
            tcp::socket socket = co_await acceptor.async_accept(net::redirect_error(net::use_awaitable, error));
            if (error)
                co_return;
            // A coroutine of its own, so a delayed or trickled answer does not hold up the next
            // connection.
            net::co_spawn(io, serveConnection(std::move(socket)), net::detached);
        }
    }

    net::awaitable<void> serveConnection(tcp::socket socket)
    {
        // Lives outside the try block, so the count of a partly sent answer survives the exception
        // that ended it.
        std::optional<SentAnswer> sent;
        try
        {
            if (tls)
            {
                net::ssl::stream<tcp::socket> stream(std::move(socket), *tls);
                co_await stream.async_handshake(net::ssl::stream_base::server, net::use_awaitable);
                co_await serveRequest(stream, sent);
                boost::system::error_code ignored;
                // The client may already have closed its side; an error here must not skip the
                // bookkeeping below.
                co_await stream.async_shutdown(net::redirect_error(net::use_awaitable, ignored));
            }
            else
            {
                co_await serveRequest(socket, sent);
                boost::system::error_code ignored;
                socket.shutdown(tcp::socket::shutdown_both, ignored);
            }
        }
        catch (const std::exception&)
        {
            // A client that gave up (failed handshake, time-out) ends only its connection.
        }
        // Empty when the connection failed before an answer was begun, as in a refused handshake.
        // Entries come in the order connections end, which can differ from the order of requests.
        if (sent)
        {
            const std::lock_guard lock(mutex);
            answers.push_back(*sent);
            arrived.notify_all();
        }
    }

    // The head, then the body repeated as it goes, counted in sent.
    template <class Stream>
    net::awaitable<void> writeRepeated(Stream& stream, http::response<http::empty_body>& head,
                                       const CannedResponse& answer, SentAnswer& sent)
    {
        // An endless body announces no length, so the client can only read until the connection
        // closes.
        const bool endless = answer.repeatedBodyBytes == CannedResponse::endlessBody;
        if (!endless)
            head.content_length(answer.repeatedBodyBytes);
        http::response_serializer<http::empty_body> serializer(head);
        co_await http::async_write_header(stream, serializer, net::use_awaitable);

        // Doubling keeps whole repetitions, so the pattern runs on unbroken from one write to the
        // next. A body of 3 bytes grows to 98304, a single blank to 65536.
        std::string chunk = answer.body.empty() ? std::string(1, ' ') : answer.body;
        while (chunk.size() < 64 * 1024)
            chunk += chunk;
        while (endless || sent.bodyBytes < answer.repeatedBodyBytes)
        {
            const auto left = answer.repeatedBodyBytes - sent.bodyBytes;
            // The last write is cut to fit: 100000 bytes of blanks go out as 65536 and then 34464.
            const auto size = static_cast<size_t>(std::min<std::uint64_t>(chunk.size(), left));
            co_await net::async_write(stream, net::buffer(chunk.data(), size), net::use_awaitable);
            // Counted after the write completes, so a write that fails part way adds nothing.
            sent.bodyBytes += size;
        }
        sent.whole = true;
    }

    // The head, then one byte after the other with a pause after each.
    template <class Stream>
    net::awaitable<void> writeTrickled(Stream& stream, http::response<http::empty_body>& head,
                                       const CannedResponse& answer, SentAnswer& sent)
    {
        const bool endless = answer.repeatedBodyBytes == CannedResponse::endlessBody;
        // Without a repeat count the body goes out once. With body "abc" and a count of 7 the
        // client gets "abcabca".
        const std::uint64_t total = answer.repeatedBodyBytes != 0 ? answer.repeatedBodyBytes : answer.body.size();
        if (answer.chunked)
            head.chunked(true);
        else if (!endless)
            head.content_length(total);
        http::response_serializer<http::empty_body> serializer(head);
        co_await http::async_write_header(stream, serializer, net::use_awaitable);

        const std::string pattern = answer.body.empty() ? std::string(1, ' ') : answer.body;
        while (endless || sent.bodyBytes < total)
        {
            const std::string byte(1, pattern[sent.bodyBytes % pattern.size()]);
            // The serializer writes just the head, so the chunk framing is made by hand: size 1,
            // line break, the byte, line break. The framing is not counted in bodyBytes.
            const std::string piece = answer.chunked ? "1\r\n" + byte + "\r\n" : byte;
            co_await net::async_write(stream, net::buffer(piece), net::use_awaitable);
            ++sent.bodyBytes;
            // The pause follows the last byte too: 5 bytes at 100 ms take about 500 ms before the
            // answer counts as whole.
            net::steady_timer pause(io, answer.trickle);
            co_await pause.async_wait(net::use_awaitable);
        }
        // The zero-size chunk tells the client that the body is complete.
        if (answer.chunked)
            co_await net::async_write(stream, net::buffer(std::string("0\r\n\r\n")), net::use_awaitable);
        sent.whole = true;
    }

    template <class Stream>
    net::awaitable<void> serveRequest(Stream& stream, std::optional<SentAnswer>& sent)
    {
        boost::beast::flat_buffer buffer;
        http::request<http::string_body> request;
        co_await http::async_read(stream, buffer, request, net::use_awaitable);

        RecordedRequest recorded;
        recorded.method = std::string(request.method_string());
        recorded.target = std::string(request.target());
        for (const auto& field : request)
            recorded.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        recorded.body = request.body();

        // Recorded before the delay, so a test can wait for the request while its answer is still
        // held back. The answer is a copy, and a responder set meanwhile does not change it.
        const CannedResponse answer = record(std::move(recorded));
        if (answer.delay.count() > 0)
        {
            net::steady_timer timer(io, answer.delay);
            co_await timer.async_wait(net::use_awaitable);
        }

        // From here on the answer counts as begun: a failure leaves an entry with whole still
        // unset.
        sent.emplace();
        // Checked before the repeat count because the trickled form handles repeated bodies as
        // well.
        if (answer.trickle.count() > 0)
        {
            http::response<http::empty_body> head;
            fillHead(head, request.version(), answer);
            co_await writeTrickled(stream, head, answer, *sent);
            co_return;
        }
        if (answer.repeatedBodyBytes != 0)
        {
            http::response<http::empty_body> head;
            fillHead(head, request.version(), answer);
            co_await writeRepeated(stream, head, answer, *sent);
            co_return;
        }

        http::response<http::string_body> response;
        fillHead(response, request.version(), answer);
        response.body() = answer.body;
        response.prepare_payload();
        co_await http::async_write(stream, response, net::use_awaitable);
        // Set after the complete write, so a plain answer that was cut off does not report a
        // partial count.
        sent->bodyBytes = answer.body.size();
        sent->whole = true;
    }

    template <class Response>
    static void fillHead(Response& response, unsigned version, const CannedResponse& answer)
    {
        response.version(version);
        response.result(static_cast<unsigned>(answer.status));
        if (!answer.reason.empty())
            response.reason(answer.reason);
        // insert adds rather than replaces, so a name given twice is sent as two header lines.
        for (const auto& [name, value] : answer.headers)
            response.insert(name, value);
        // Tells the client not to reuse the connection, which is closed after this one answer.
        response.keep_alive(false);
    }

    // A served file wins over the responder, but only for GET and an exact target: "/a?x=1" does
    // not find a file served as "/a".
    CannedResponse record(RecordedRequest request)
    {
        std::unique_lock lock(mutex);
        requests.push_back(request);
        arrived.notify_all();
        if (request.method == "GET")
            if (const auto file = files.find(request.target); file != files.end())
                return {200, "", {{"Content-Type", file->second.contentType}}, file->second.bytes, file->second.delay};
        if (!responder)
            return {404, "", {}, "", {}};
        // Copied and called without the lock, so a responder may itself call requests() or
        // setResponder() without a deadlock. It runs on the I/O thread: while it blocks, every
        // connection stands still.
        Responder answer = responder;
        lock.unlock();
        return answer(request);
    }

    mutable std::mutex mutex;
    // Signalled for requests and for answers alike, hence notify_all and a condition checked by
    // each waiter.
    mutable std::condition_variable arrived;
    std::vector<RecordedRequest> requests;
    std::vector<SentAnswer> answers;
    Responder responder;
    std::map<std::string, ServedFile> files;

    // Declared before the I/O context, so connections still open at the end
    // are torn down while their TLS context exists.
    std::optional<net::ssl::context> tls;
    net::io_context io{1};
    tcp::acceptor acceptor{io};
    uint16_t port = 0;
    // Declared last and so destroyed first, before the I/O context its function runs.
    norvik::WorkerThread thread{"HttpsTestServer", [this](norvik::WorkerThread&) { io.run(); }};
};

HttpsTestServer::HttpsTestServer() : HttpsTestServer(runServerCredentials()) {}

HttpsTestServer::HttpsTestServer(const PemCredentials& credentials) : impl(std::make_unique<Impl>(&credentials)) {}

// Null credentials leave the TLS context empty, which selects plain HTTP in serveConnection and in
// baseUrl.
HttpsTestServer::HttpsTestServer(PlainHttp) : impl(std::make_unique<Impl>(nullptr)) {}

HttpsTestServer::~HttpsTestServer() = default;

uint16_t HttpsTestServer::port() const { return impl->port; }

std::string HttpsTestServer::baseUrl() const
{
    return std::string(impl->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(impl->port);
}

void HttpsTestServer::setResponder(Responder responder)
{
    const std::lock_guard lock(impl->mutex);
    impl->responder = std::move(responder);
}

void HttpsTestServer::answerAlways(CannedResponse response)
{
    setResponder([response](const RecordedRequest&) { return response; });
}

void HttpsTestServer::serveFile(const std::string& target, std::string bytes, const std::string& contentType,
                                std::chrono::milliseconds delay)
{
    const std::lock_guard lock(impl->mutex);
    // Serving the same target again replaces the file; a request already being answered keeps its
    // own copy.
    impl->files[target] = ServedFile{std::move(bytes), contentType, delay};
}

std::vector<RecordedRequest> HttpsTestServer::requests() const
{
    const std::lock_guard lock(impl->mutex);
    return impl->requests;
}

// The count is the total since the server started, not the number of new requests. After two
// requests, wait for 3 to see the next one. Returns at once if the total is already reached, and
// false on time-out.
bool HttpsTestServer::waitForRequests(size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(impl->mutex);
    return impl->arrived.wait_for(lock, timeout, [&] { return impl->requests.size() >= count; });
}

std::vector<SentAnswer> HttpsTestServer::answersSent() const
{
    const std::lock_guard lock(impl->mutex);
    return impl->answers;
}

// Answers that were cut off count too; their whole flag tells them apart.
bool HttpsTestServer::waitForAnswersSent(size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(impl->mutex);
    return impl->arrived.wait_for(lock, timeout, [&] { return impl->answers.size() >= count; });
}

// Binds a port but never listens on it. Connections are refused, and the number stays taken for as
// long as the object lives.
ClosedLoopbackPort::ClosedLoopbackPort()
{
    // Close-on-exec keeps a program started by the test from inheriting the socket and holding the
    // port longer.
    socketFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socketFd < 0)
        throw std::runtime_error("closed port: no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // The zeroed port lets the system choose, and getsockname reads the choice back. The socket is
    // closed here on failure because a constructor that throws gets no destructor call.
    if (::bind(socketFd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        ::close(socketFd);
        throw std::runtime_error("closed port: bind failed");
    }
    number = ntohs(address.sin_port);
}

ClosedLoopbackPort::~ClosedLoopbackPort() { ::close(socketFd); }

std::string ClosedLoopbackPort::httpsUrl() const { return "https://127.0.0.1:" + std::to_string(number); }

} // namespace norvik::testing
