#pragma once

#include "update/UpdateServerSettings.h"
#include "update/UpdateVersions.h"
#include "update/rest-client/UpdateServerCall.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The program's only door to the update server: asks for the newest
// versions, one call per update check. The REST client is a library of its
// own, loaded and built at the first call, so its HTTP and TLS libraries cost
// the program's start-up nothing; when it cannot be loaded, every check fails
// and the log says why.
class KVCCAPIWrapper
{
public:
    using ResultCallback = std::function<void(bool ok, const norvik::kalvostar::SWUpdateDescription& latest)>;

    explicit KVCCAPIWrapper(const UpdateServerSettings& settings = UpdateServerSettings::fromEnvironment());
    ~KVCCAPIWrapper();

    KVCCAPIWrapper(const KVCCAPIWrapper&) = delete;
    KVCCAPIWrapper& operator=(const KVCCAPIWrapper&) = delete;

    // applicationId "/1.0.0 (" Windows version "; " processor brand "; " language ")".
    juce::String buildUserAgent() const;

    // Sends the given versions (each as a.b.c.d) and blocks until the answer
    // is mapped or the call failed, then calls back on this thread: true and
    // the server's versions, links and force flags; or false and a default
    // description for any failure (no connection, time-out, TLS, HTTP status
    // 400 or more, wrong content type, unparsable JSON).
    void getFWUpdate(norvik::kalvostar::SWUpdateDescription versions, const ResultCallback& callback) const;

    // The same call without blocking: returns at once, and the callback runs
    // exactly once, on an HTTP library thread (or on this one when the
    // request cannot even be made). The client objects stay alive until then,
    // even when the wrapper goes first, so a waiting caller may give up early.
    void requestFWUpdate(norvik::kalvostar::SWUpdateDescription versions, ResultCallback callback) const;

    // One call's answer, handed from the thread that calls back to one that
    // waits for it. Shared: the callback may come after the waiter gave up.
    class PendingAnswer : public std::enable_shared_from_this<PendingAnswer>
    {
    public:
        struct Result
        {
            bool ok = false;
            norvik::kalvostar::SWUpdateDescription latest;
        };

        // The callback for requestFWUpdate that fills this answer.
        ResultCallback receiver();
        // Waits for the answer; nothing when stopRequested (looked at every
        // 20 ms) turned true first.
        std::optional<Result> wait(const std::function<bool()>& stopRequested = {});

    private:
        std::mutex lock;
        std::condition_variable answered;
        std::optional<Result> result;
    };

    // Loads the REST client library of that file name (found like a library
    // the program links) and returns its entry point; null, and why in
    // problem, when the library or its entry point is missing. A loaded
    // library stays loaded.
    static norvik::update::MakeUpdateServerCall loadServerLibrary(const char* fileName, juce::String& problem);

private:
    // The client, made at the first call; null when it cannot be made (logged).
    std::shared_ptr<norvik::update::UpdateServerCall> serverCall() const;

    const juce::String applicationId;
    const juce::String baseUrl;
    mutable std::mutex callLock;
    mutable std::shared_ptr<norvik::update::UpdateServerCall> call;
};
