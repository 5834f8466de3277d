#pragma once

#include "update/UpdateServerSettings.h"
#include "update/UpdateVersions.h"
#include "update/rest-client/UpdateServerCall.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The program's only door to the update server: asks for the newest
// versions, one call per update check. The REST client is a library of its
// own, loaded and built at the first call, so its HTTP and TLS libraries cost
// the program's start-up nothing; when it cannot be loaded, every check fails
// and the log says why. A failed call is not logged, but for what the
// program's own bounds refuse: an answer too large, a call past its deadline.
class KVCCAPIWrapper
{
public:
    using ResultCallback = std::function<void(bool ok, const norvik::kalvostar::SWUpdateDescription& latest)>;

    // The HTTP client's own time-out starts again with every piece of the
    // answer; this bounds the whole call.
    static constexpr std::chrono::milliseconds defaultDeadline{30000};

    explicit KVCCAPIWrapper(const UpdateServerSettings& settings = UpdateServerSettings::fromEnvironment(),
                            std::chrono::milliseconds deadline = defaultDeadline);
    ~KVCCAPIWrapper();

    KVCCAPIWrapper(const KVCCAPIWrapper&) = delete;
    KVCCAPIWrapper& operator=(const KVCCAPIWrapper&) = delete;

    // applicationId "/1.0.0 (" Windows version "; " processor brand "; " language ")".
    juce::String buildUserAgent() const;

    struct Result
    {
        bool ok = false;
        norvik::kalvostar::SWUpdateDescription latest;
    };

    // Sends the given versions (each as a.b.c.d) and blocks until the answer
    // is mapped or the call failed, then calls back on this thread: true and
    // the server's versions, links and force flags; or false and a default
    // description for any failure (no connection, time-out, TLS, HTTP status
    // 400 or more, wrong content type, unparsable JSON, no whole answer by
    // the deadline).
    void getFWUpdate(norvik::kalvostar::SWUpdateDescription versions, const ResultCallback& callback) const;

    // The same call, giving up at once, with nothing, when stopRequested
    // (looked at every 20 ms) turns true. The client objects stay alive until
    // the call ends, even when the wrapper goes first.
    std::optional<Result> fetchFWUpdate(norvik::kalvostar::SWUpdateDescription versions,
                                        const std::function<bool()>& stopRequested = {}) const;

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
    const std::chrono::milliseconds deadline;
    mutable std::mutex callLock;
    mutable std::shared_ptr<norvik::update::UpdateServerCall> call;
};
