#pragma once

// The update server's one call, as the program sees it, in plain texts. The
// REST client behind it lives in a library of its own that the program loads
// at its first update check: the HTTP and TLS libraries it pulls in then cost
// the start-up nothing. Neither JUCE nor the HTTP library appears here.

#include <functional>
#include <memory>
#include <string>

namespace norvik::update
{
// The versions sent, each "a.b.c.d".
struct UpdateServerQuery
{
    std::string softwareVersion;
    std::string k40Version;
    std::string k70Version;
    std::string kusbVersion;
};

// The server's answer as it came; a field it left out is empty (or false).
struct UpdateServerAnswer
{
    std::string softwareVersion, softwareLink;
    std::string k40Version, k40Link;
    std::string k70Version, k70Link;
    std::string kusbVersion, kusbLink;
    bool forceSoftwareUpdate = false;
    bool forceK40Update = false;
    bool forceK70Update = false;
    bool forceKusbUpdate = false;
};

class UpdateServerCall
{
public:
    // ok and the answer; or false, a default answer and, when the client's
    // own bound refused the answer (its size), why. Other failures carry no
    // text: they are not logged.
    using Done = std::function<void(bool ok, const UpdateServerAnswer& answer, const std::string& refused)>;
    // Ends the call soon from any thread: done runs with a failure, unless it ran already.
    using Cancel = std::function<void()>;

    virtual ~UpdateServerCall() = default;

    // Returns at once; done runs exactly once, on an HTTP library thread (or on
    // this one when the request cannot even be made). What the call needs stays
    // alive until then, even when this object goes first.
    virtual Cancel post(const UpdateServerQuery& query, Done done) = 0;
};

// The library's one entry point, looked up by name after loading it: a call
// to the server at baseUrl (an https address whose path is "/api/v1") that
// names the program with userAgent. The caller owns the object.
using MakeUpdateServerCall = UpdateServerCall* (*)(const char* baseUrl, const char* userAgent);
inline constexpr const char* makeUpdateServerCallName = "norvik_make_update_server_call";
inline constexpr const char* updateServerLibraryName = "libnorvik_update_rest.so";
} // namespace norvik::update
