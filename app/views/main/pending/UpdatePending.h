/*
 * Holds the versions, required-update flags and result callback of an update check, counts the
 * requests for one, and remembers which firmware updates were started. The dialog owns the store
 * of started updates and hands out a reference, which is good only while the dialog lives. The
 * store locks in each of its lookups and changes and the checker's required flags are atomic,
 * while its versions, counters and callback have no protection of their own.
 */
#pragma once

// Stand-ins for the update checker, the firmware-update records and the
// update dialog, which are built apart. Each keeps only what the main view
// calls, under the names the main view uses. When the real classes land,
// this file becomes the includes of their headers.

#include "connection/CommunicationMiddleware.h"
#include "interfaces/DeviceRecords.h"
#include "ui/MRImagesContainer.h"
#include "update/UpdateVersions.h"
#include "views/dialogs/KVDlgBase.h"

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <string>

class UpdatesChecker
{
public:
    // From 0x02 up the values are single bits that can be combined: new software together with a
    // required headphones update is 0x02 | 0x20 = 0x22. Test those with &, not ==. checkFailed has
    // no bit, so it has to be compared for equality. The fixed int type makes combined values
    // valid, but they need a cast back from int.
    enum eCheckResults : int
    {
        checkFailed = 0,
        nothingNew = 1,
        newSoftware = 0x02,
        newHeadphonesFirmware = 0x04,
        newTransmitterFirmware = 0x08,
        softwareRequired = 0x10,
        headphonesRequired = 0x20,
        transmitterRequired = 0x40,
    };
    using ResultCallback = std::function<void(eCheckResults, norvik::kalvostar::SWUpdateDescription)>;

    explicit UpdatesChecker(MRImagesContainer&) {}

    // Replaces any earlier callback. Until one is set resultCallback is empty, and calling an
    // empty std::function throws.
    void setCheckResultCallback(ResultCallback callback) { resultCallback = std::move(callback); }
    void setAutoCheckEnabled(bool enabled) { autoCheckEnabled = enabled; }
    void setSoftwareVersion(const juce::String& version) { softwareVersion = version; }
    void setHeadphonesFWVersion(const juce::String& version) { headphonesVersion = version; }
    void setTransmitterFWVersion(const juce::String& version) { transmitterVersion = version; }
    void setHeadphonesUpdateRequired(bool required) { headphonesUpdateRequired = required; }
    void setTransmitterUpdateRequired(bool required) { transmitterUpdateRequired = required; }
    bool isHeadphonesUpdateRequired() const { return headphonesUpdateRequired; }
    bool isTransmitterUpdateRequired() const { return transmitterUpdateRequired; }
    // userRequested false: only while automatic checks are on.
    void checkForUpdates(bool userRequested) { userRequested ? ++userChecks : ++automaticChecks; }

    ResultCallback resultCallback;
    bool autoCheckEnabled = false;
    juce::String softwareVersion, headphonesVersion, transmitterVersion;
    // Atomic so that one thread can set them while another reads. They are two separate flags, so
    // a reader may see one changed before the other.
    std::atomic<bool> headphonesUpdateRequired{false}, transmitterUpdateRequired{false};
    int userChecks = 0, automaticChecks = 0;
};

// One started firmware update, by unit key.
struct FWUpdateProcessRecord
{
    // Also the key in FWUpdateProcessStore.
    std::string id;
    int deviceType = 0;
    norvik::kalvostar::DeviceVersionRecord oldVersion, newVersion;
};

class FWUpdateProcessStore
{
public:
    void load() {}
    // Returns a copy made under the lock, so the result stays usable after another thread replaces
    // or removes the record. An unknown id gives nullopt.
    std::optional<FWUpdateProcessRecord> findProcess(const std::string& id) const
    {
        const std::lock_guard lock(mutex);
        const auto found = records.find(id);
        return found == records.end() ? std::nullopt : std::optional(found->second);
    }
    void addProcess(const FWUpdateProcessRecord& record)
    {
        const std::lock_guard lock(mutex);
        // A record with the same id is replaced, so a unit has at most one started update.
        records[record.id] = record;
    }
    void removeProcess(const std::string& id)
    {
        const std::lock_guard lock(mutex);
        // Erasing an id that is not stored does nothing, so callers need not look it up first.
        records.erase(id);
    }

private:
    // Mutable so that the const findProcess can lock it.
    mutable std::mutex mutex;
    std::map<std::string, FWUpdateProcessRecord> records;
};

class FWSWUpdateDlg : public KVDlgBase
{
public:
    FWSWUpdateDlg(MRImagesContainer& imageStore, CommunicationMiddleware&, CommunicationMiddleware&, UpdatesChecker&)
        : KVDlgBase(imageStore)
    {
    }

    void resetDialog() override {}
    void dialogClosed() override {}
    void buttonClicked(juce::Button*) override {}

    FWUpdateProcessStore& getProcessStore() { return processStore; }
    bool isWaitingForHeadphones() const { return false; }
    bool isWaitingForTransmitter() const { return false; }
    void headphonesDisconnected() {}
    void transmitterDisconnected() {}
    void updatePlaybackState(float, float) {}
    // Keeps the latest event only; each call overwrites the previous three values.
    void handleFWUpdateEvent(float progress, int event, bool ok)
    {
        lastEvent = event, lastProgress = progress, lastOk = ok;
    }
    void handleFWUpdateError() {}
    bool hasRequiredUpdates() const { return requiredUpdates; }
    bool updateFromCheckResult(norvik::kalvostar::SWUpdateDescription) { return showAfterCheck; }

    // Stays -1 until the first event arrives.
    int lastEvent = -1;
    float lastProgress = 0.0f;
    bool lastOk = false, requiredUpdates = false, showAfterCheck = false;

private:
    FWUpdateProcessStore processStore;
};
