/*
 * Asks the update server which software and firmware versions are the latest, through a client
 * library loaded at run time, and turns the client's callback into a blocking call with a
 * deadline. fetchFWUpdate gets the call object from serverCall, posts the installed versions and
 * waits on a PendingAnswer that it shares with the callback; getFWUpdate passes the outcome to a
 * callback of its own. The library is loaded once per process, while each wrapper keeps one call
 * object, made at first use under callLock. A stopped check gives no result, and a failed one
 * gives an empty Result.
 */
#include "update/KVCCAPIWrapper.h"

#include "norvik/ProgramFolder.h"
#include "update/SystemDescription.h"

#include <algorithm>
#include <condition_variable>
#include <dlfcn.h>

using norvik::kalvostar::SWUpdateDescription;
using norvik::update::UpdateServerAnswer;
using norvik::update::UpdateServerCall;
using norvik::update::UpdateServerQuery;

namespace
{
juce::String fromClientText(const std::string& text) { return juce::String::fromUTF8(text.data(), int(text.size())); }

SWUpdateDescription describe(const UpdateServerAnswer& answer)
{
    SWUpdateDescription latest;
    latest.softwareVersion = parseVersionText(fromClientText(answer.softwareVersion));
    latest.softwareLink = juce::URL(fromClientText(answer.softwareLink));
    latest.forceSoftwareUpdate = answer.forceSoftwareUpdate;
    latest.k40Version = parseVersionText(fromClientText(answer.k40Version));
    latest.k40Link = juce::URL(fromClientText(answer.k40Link));
    latest.forceK40Update = answer.forceK40Update;
    latest.k70Version = parseVersionText(fromClientText(answer.k70Version));
    latest.k70Link = juce::URL(fromClientText(answer.k70Link));
    latest.forceK70Update = answer.forceK70Update;
    latest.kusbVersion = parseVersionText(fromClientText(answer.kusbVersion));
    latest.kusbLink = juce::URL(fromClientText(answer.kusbLink));
    latest.forceKusbUpdate = answer.forceKusbUpdate;
    return latest;
}

// The fields are filled by position: software, K40, K70, KUSB. All four are strings, so the
// compiler would not notice two of them swapped.
UpdateServerQuery makeQuery(const SWUpdateDescription& versions)
{
    return {formatVersionBytes(versions.softwareVersion, true).toStdString(),
            formatVersionBytes(versions.k40Version, true).toStdString(),
            formatVersionBytes(versions.k70Version, true).toStdString(),
            formatVersionBytes(versions.kusbVersion, true).toStdString()};
}

// Only for what the program's own bounds refuse (and a client that cannot be
// loaded): other failures of a check are not logged.
void logCheckFailure(const juce::String& why) { juce::Logger::writeToLog("Update check failed: " + why); }

// One call's answer, handed from the thread that calls back to the one that
// waits for it. Shared: the callback may come after the waiter gave up.
class PendingAnswer
{
public:
    void answer(bool ok, const SWUpdateDescription& latest)
    {
        const std::lock_guard guard(lock);
        // The first answer wins; a second one changes nothing.
        if (!result)
            result = KVCCAPIWrapper::Result{ok, latest};
        answered.notify_all();
    }

    // The answer; nothing when stopRequested turned true first, or when the
    // deadline passed.
    std::optional<KVCCAPIWrapper::Result> wait(std::chrono::steady_clock::time_point deadline,
                                               const std::function<bool()>& stopRequested, bool& late)
    {
        std::unique_lock guard(lock);
        // The order of the tests matters: an answer that is already there is returned even after
        // the deadline, and a stop request is seen before lateness. stopRequested runs with the
        // lock held, so it must not lead back into answer().
        while (!result)
        {
            if (stopRequested && stopRequested())
                return std::nullopt;
            if (std::chrono::steady_clock::now() >= deadline)
            {
                late = true;
                return std::nullopt;
            }
            // Sleeps for 20 ms at most, so a stop request is noticed soon although nothing signals
            // it, and never past the deadline: with 5 ms left it waits 5. The loop also takes care
            // of spurious wake-ups.
            answered.wait_until(guard, std::min(deadline, std::chrono::steady_clock::now() + pollStep));
        }
        return result;
    }

private:
    static constexpr std::chrono::milliseconds pollStep{20};

    std::mutex lock;
    std::condition_variable answered;
    std::optional<KVCCAPIWrapper::Result> result;
};

// The program's REST client library, loaded once for the program's life.
struct ServerLibrary
{
    norvik::update::MakeUpdateServerCall make = nullptr;
    juce::String problem;
};

// A static local is initialised once even when several threads arrive together. A failed load is
// kept too, so it is not tried again until the program restarts.
const ServerLibrary& serverLibrary()
{
    static const ServerLibrary library = []
    {
        ServerLibrary loaded;
        const auto path = norvik::programLibraryPath(norvik::update::updateServerLibraryName);
        loaded.make = KVCCAPIWrapper::loadServerLibrary(path.c_str(), loaded.problem);
        if (loaded.make != nullptr)
            juce::Logger::writeToLog("Update client loaded from " + juce::String(path));
        return loaded;
    }();
    return library;
}
} // namespace

KVCCAPIWrapper::KVCCAPIWrapper(const UpdateServerSettings& settings, std::chrono::milliseconds callDeadline)
    : applicationId(settings.applicationId), baseUrl(settings.baseUrl), deadline(callDeadline)
{
}

KVCCAPIWrapper::~KVCCAPIWrapper() = default;

juce::String KVCCAPIWrapper::buildUserAgent() const
{
    using namespace norvik::update;
    return composeUserAgent(applicationId, systemName(juce::SystemStats::getOperatingSystemType()), processorBrand(),
                            userLanguage());
}

norvik::update::MakeUpdateServerCall KVCCAPIWrapper::loadServerLibrary(const char* fileName, juce::String& problem)
{
    // RTLD_NOW resolves the symbols here, so a missing function fails the load and not some later
    // call. RTLD_LOCAL keeps the library's symbols from serving libraries loaded after it.
    void* library = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        // Read once into a variable, because dlerror clears its message when it is called.
        const char* error = dlerror();
        problem = error != nullptr ? juce::String(error) : juce::String(fileName) + " cannot be loaded";
        return nullptr;
    }
    auto make = reinterpret_cast<norvik::update::MakeUpdateServerCall>(
        dlsym(library, norvik::update::makeUpdateServerCallName));
    // The library is closed only when the function is missing. On success it stays open, since the
    // returned pointer leads into it.
    if (make == nullptr)
    {
        problem = juce::String(fileName) + " has no " + norvik::update::makeUpdateServerCallName;
        dlclose(library);
    }
    return make;
}

// The lock is held throughout, so threads arriving together share one call object. The caller's
// copy keeps that object alive while it is in use. A failure leaves call null, and the next check
// tries again.
std::shared_ptr<UpdateServerCall> KVCCAPIWrapper::serverCall() const
{
    const std::lock_guard lock(callLock);
    if (call != nullptr)
        return call;
    const auto& library = serverLibrary();
    if (library.make == nullptr)
    {
        logCheckFailure("the update client cannot be loaded: " + library.problem);
        return nullptr;
    }
    // Takes ownership of the raw pointer. The user agent is a temporary that lives until the end
    // of this statement, so its text is valid during the call.
    call.reset(library.make(baseUrl.toRawUTF8(), buildUserAgent().toRawUTF8()));
    if (call == nullptr)
        logCheckFailure("the update client could not be made");
    return call;
}

std::optional<KVCCAPIWrapper::Result> KVCCAPIWrapper::fetchFWUpdate(SWUpdateDescription versions,
                                                                    const std::function<bool()>& stopRequested) const
{
    // Taken before serverCall, so the time spent on loading the client counts towards the
    // deadline.
    const auto giveUpAt = std::chrono::steady_clock::now() + deadline;
    const auto server = serverCall();
    if (server == nullptr)
        return Result{};

    auto pending = std::make_shared<PendingAnswer>();
    // The callback holds its own share of pending and nothing of this object or its stack, so an
    // answer that comes after the return still finds a living place to go.
    const auto cancel = server->post(makeQuery(versions),
                                     [pending](bool ok, const UpdateServerAnswer& answer, const std::string& refused)
                                     {
                                         if (!ok && !refused.empty())
                                             logCheckFailure(fromClientText(refused));
                                         // The answer's fields are read only on success; a failure
                                         // passes on an empty description.
                                         pending->answer(ok, ok ? describe(answer) : SWUpdateDescription{});
                                     });
    bool late = false;
    auto result = pending->wait(giveUpAt, stopRequested, late);
    if (result)
        return result;
    // Stopped or late: the call ends soon, and its answer is not wanted.
    if (cancel)
        cancel();
    // Not late means that stopRequested ended the wait. That gives no result and no log line,
    // unlike a timeout.
    if (!late)
        return std::nullopt;
    // Milliseconds become seconds with one decimal: 2500 is logged as 2.5 s.
    logCheckFailure("no whole answer within " + juce::String(deadline.count() / 1000.0, 1) + " s");
    return Result{};
}

// Blocks the calling thread until the check is over and runs the callback on that same thread. A
// check without a result reaches the callback as an empty Result.
void KVCCAPIWrapper::getFWUpdate(SWUpdateDescription versions, const ResultCallback& callback) const
{
    const auto result = fetchFWUpdate(versions).value_or(Result{});
    if (callback)
        callback(result.ok, result.latest);
}
