/*
 * Stands in for the update platform in tests: it notes the installers, pages, messages and quits
 * asked of it instead of acting on them, while downloads really fetch over the network.
 * openDownload() hands out a source whose open() connects, does the TLS handshake for https, sends
 * the request and reads the head; read() then gives the body until the length is reached or the
 * peer closes. The records share one mutex and are returned as copies, so a test can read them
 * while the code under test runs.
 */
#include "update-platform/RecordingUpdatePlatform.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>

namespace norvik::testing
{
namespace
{
// A GET over TLS (OpenSSL, which trusts the run's test authority through
// SSL_CERT_FILE) or plain TCP, for an answer sent with "Connection: close";
// a redirect is the answer, as with the program's own source.
// All of a download's I/O happens on the thread that calls open and read;
// cancel only raises a flag, which those calls look at every few
// milliseconds. Each read may wait a while first, to watch a download in
// progress.
class LoopbackDownloadSource : public IDownloadSource
{
public:
    LoopbackDownloadSource(const juce::URL& link, std::chrono::milliseconds delay) : url(link), readDelay(delay) {}

    ~LoopbackDownloadSource() override
    {
        // SSL_set_fd() leaves the socket with its owner, so SSL_free() does not close it and it is
        // closed here after the TLS objects.
        if (tls != nullptr)
            SSL_free(tls);
        if (context != nullptr)
            SSL_CTX_free(context);
        if (socketFd >= 0)
            ::close(socketFd);
    }

    // Each step needs the one before it, and the first failure ends the chain; what was opened by
    // then is released by the destructor.
    bool open() override { return connect() && sendRequest() && readHead(); }

    int statusCode() const override { return status; }
    juce::int64 totalLength() const override { return length; }
    juce::String location() const override { return where; }

    int read(char* buffer, int size) override
    {
        {
            std::unique_lock lock(mutex);
            // True only when cancelled, so running out the delay is the normal way on. With no
            // delay the flag is still checked.
            if (wake.wait_for(lock, readDelay, [this] { return cancelled.load(); }))
                return -1;
        }
        if (length >= 0 && received >= length)
            return 0;
        int got = 0;
        if (!pending.empty())
        {
            // Body bytes that came with the head go first: 100 pending and a size of 64 give 64
            // now and 36 on the next read.
            got = static_cast<int>(std::min(pending.size(), static_cast<size_t>(size)));
            std::memcpy(buffer, pending.data(), static_cast<size_t>(got));
            pending.erase(0, static_cast<size_t>(got));
        }
        else
        {
            got = receive(buffer, size);
            if (got <= 0)
                return got;
        }
        // Bytes past the announced length are dropped: of 4 bytes after 8 of 10, 2 count.
        if (length >= 0 && received + got > length)
            got = static_cast<int>(length - received);
        received += got;
        return got;
    }

    void cancel() override
    {
        // The flag is set before the mutex is taken: a reader then either sees it in its check or
        // is already waiting and gets the notification.
        cancelled = true;
        const std::lock_guard lock(mutex);
        wake.notify_all();
    }

private:
    static constexpr int waitSliceMs = 20;
    static constexpr int giveUpMs = 30000;

    // Waits until the socket is ready for what is asked, the download is
    // cancelled, or the time is up.
    bool waitFor(short events)
    {
        // Counts slices, not time: 30000 / 20 gives up to 1500 polls, and a cancel is noticed
        // within about one slice.
        for (int waited = 0; waited < giveUpMs && !cancelled; waited += waitSliceMs)
        {
            pollfd entry{socketFd, events, 0};
            const int ready = ::poll(&entry, 1, waitSliceMs);
            if (ready > 0)
                return true;
            if (ready < 0 && errno != EINTR)
                return false;
        }
        return false;
    }

    bool connect()
    {
        const bool secure = url.getScheme() == "https";
        const auto host = url.getDomain().toStdString();
        const int port = url.getPort() != 0 ? url.getPort() : (secure ? 443 : 80);
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || found == nullptr)
            return false;
        // Non-blocking, so that waits go through waitFor() and can be cancelled. Only the first
        // address found is tried.
        socketFd = ::socket(found->ai_family, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, found->ai_protocol);
        const bool started =
            socketFd >= 0 && (::connect(socketFd, found->ai_addr, found->ai_addrlen) == 0 || errno == EINPROGRESS);
        ::freeaddrinfo(found);
        if (!started || !waitFor(POLLOUT))
            return false;
        // A writable socket only tells that the attempt is over; SO_ERROR tells whether it
        // succeeded.
        int error = 0;
        socklen_t errorSize = sizeof error;
        if (::getsockopt(socketFd, SOL_SOCKET, SO_ERROR, &error, &errorSize) != 0 || error != 0)
            return false;
        return !secure || handshake(host);
    }

    bool handshake(const std::string& host)
    {
        context = SSL_CTX_new(TLS_client_method());
        if (context == nullptr || SSL_CTX_set_default_verify_paths(context) != 1)
            return false;
        // With this, SSL_connect() fails on a certificate that does not lead to a trusted
        // authority.
        SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
        tls = SSL_new(context);
        if (tls == nullptr || SSL_set_fd(tls, socketFd) != 1)
            return false;
        // The server's name or address must be the certificate's.
        in6_addr address{};
        const bool numeric =
            ::inet_pton(AF_INET, host.c_str(), &address) == 1 || ::inet_pton(AF_INET6, host.c_str(), &address) == 1;
        // An address is matched as an IP and sent without a server name, since that extension
        // carries names only.
        if (numeric ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(tls), host.c_str()) != 1
                    : (SSL_set_tlsext_host_name(tls, host.c_str()) != 1 || SSL_set1_host(tls, host.c_str()) != 1))
            return false;
        for (;;)
        {
            const int done = SSL_connect(tls);
            if (done == 1)
                return true;
            // On a non-blocking socket the handshake can stop midway and has to be called again
            // once the socket is ready for the direction TLS asked for.
            const int why = SSL_get_error(tls, done);
            if ((why != SSL_ERROR_WANT_READ && why != SSL_ERROR_WANT_WRITE) ||
                !waitFor(why == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT))
                return false;
        }
    }

    bool sendRequest()
    {
        auto path = url.getSubPath(true);
        const auto request = "GET /" + path.toStdString() + " HTTP/1.1\r\nHost: " + url.getDomain().toStdString() +
                             "\r\nConnection: close\r\n\r\n";
        // A write may take only part of the request, so sent moves on by what was taken. After a
        // wait the same bytes are offered again, as SSL_write() requires.
        for (size_t sent = 0; sent < request.size();)
        {
            const int wrote = tls != nullptr
                                  ? SSL_write(tls, request.data() + sent, int(request.size() - sent))
                                  : int(::send(socketFd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL));
            if (wrote > 0)
            {
                sent += static_cast<size_t>(wrote);
                continue;
            }
            const bool again = tls != nullptr ? SSL_get_error(tls, wrote) == SSL_ERROR_WANT_WRITE
                                              : (wrote < 0 && (errno == EAGAIN || errno == EINTR));
            if (!again || !waitFor(POLLOUT))
                return false;
        }
        return true;
    }

    // The status line and the headers; what came of the body after them waits in pending.
    bool readHead()
    {
        std::string head;
        char chunk[4096];
        size_t end = std::string::npos;
        // The whole head is searched each time, so a blank line split over two receives is found.
        while ((end = head.find("\r\n\r\n")) == std::string::npos)
        {
            const int got = receive(chunk, sizeof chunk);
            // An answer that ends before the blank line is a failure, and so is a head that has
            // grown past 64 KiB without one.
            if (got <= 0 || head.size() > 64 * 1024)
                return false;
            head.append(chunk, static_cast<size_t>(got));
        }
        pending = head.substr(end + 4);
        head.resize(end);
        // The starred fields are not counted, so "HTTP/1.1 302 Found" gives 1 and sets status to
        // 302.
        if (std::sscanf(head.c_str(), "HTTP/%*d.%*d %d", &status) != 1)
            return false;
        for (size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at + 2))
        {
            // Here at stands on the line break before the header. For the last header the inner
            // find gives npos, and substr() takes the rest.
            const auto line = juce::String(head.substr(at + 2, head.find("\r\n", at + 2) - at - 2));
            const auto name = line.upToFirstOccurrenceOf(":", false, false).trim();
            // Split at the first colon, so later colons, as in a Location with a port, stay in the
            // value.
            const auto value = line.fromFirstOccurrenceOf(":", false, false).trim();
            if (name.equalsIgnoreCase("Content-Length"))
                length = value.getLargeIntValue();
            else if (name.equalsIgnoreCase("Location"))
                where = value;
        }
        return true;
    }

    // Bytes as they come: the count, 0 at the end of the answer, -1 on a
    // failure or once cancelled.
    int receive(char* buffer, int size)
    {
        for (;;)
        {
            if (cancelled)
                return -1;
            if (tls != nullptr)
            {
                const int got = SSL_read(tls, buffer, size);
                if (got > 0)
                    return got;
                const int why = SSL_get_error(tls, got);
                if (why == SSL_ERROR_ZERO_RETURN)
                    return 0;
                // A peer that closes without TLS's own close still ends the answer.
                if (why == SSL_ERROR_SYSCALL || why == SSL_ERROR_SSL)
                {
                    // SSL_get_error() also looks at this thread's error queue, so a leftover entry
                    // would spoil the next call's verdict.
                    ERR_clear_error();
                    // A known length makes an early close a failure; without one the close is the
                    // end.
                    return length < 0 ? 0 : -1;
                }
                if (!waitFor(why == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN))
                    return -1;
            }
            else
            {
                const auto got = ::recv(socketFd, buffer, static_cast<size_t>(size), 0);
                if (got >= 0)
                    return static_cast<int>(got);
                if ((errno != EAGAIN && errno != EINTR) || !waitFor(POLLIN))
                    return -1;
            }
        }
    }

    const juce::URL url;
    const std::chrono::milliseconds readDelay;
    int socketFd = -1;
    SSL_CTX* context = nullptr;
    SSL* tls = nullptr;
    std::string pending;
    int status = 0;
    juce::int64 length = -1;
    juce::String where;
    juce::int64 received = 0;

    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::condition_variable wake;
};
} // namespace

std::unique_ptr<IDownloadSource> RecordingUpdatePlatform::openDownload(const juce::URL& link)
{
    {
        const std::lock_guard lock(mutex);
        // An empty link is recorded too, although it gets no source.
        downloads.push_back(link);
    }
    if (link.isEmpty())
        return nullptr;
    return std::make_unique<LoopbackDownloadSource>(link, chunkDelay);
}

bool RecordingUpdatePlatform::startInstaller(const juce::File& installer)
{
    const std::lock_guard lock(mutex);
    // Recorded even when installerStarts makes the call report a failed start.
    installers.push_back(installer);
    return installerStarts;
}

void RecordingUpdatePlatform::quitApplication()
{
    const std::lock_guard lock(mutex);
    ++quitCount;
}

bool RecordingUpdatePlatform::openInBrowser(const juce::URL& page)
{
    const std::lock_guard lock(mutex);
    pages.push_back(page);
    return true;
}

void RecordingUpdatePlatform::showMessage(const juce::String& title, const juce::String& text)
{
    const std::lock_guard lock(mutex);
    shown.push_back({title, text});
}

std::vector<juce::File> RecordingUpdatePlatform::installersStarted() const
{
    const std::lock_guard lock(mutex);
    return installers;
}

int RecordingUpdatePlatform::quits() const
{
    const std::lock_guard lock(mutex);
    return quitCount;
}

std::vector<juce::URL> RecordingUpdatePlatform::pagesOpened() const
{
    const std::lock_guard lock(mutex);
    return pages;
}

std::vector<RecordingUpdatePlatform::Message> RecordingUpdatePlatform::messages() const
{
    const std::lock_guard lock(mutex);
    return shown;
}

std::vector<juce::URL> RecordingUpdatePlatform::downloadsStarted() const
{
    const std::lock_guard lock(mutex);
    return downloads;
}

} // namespace norvik::testing
