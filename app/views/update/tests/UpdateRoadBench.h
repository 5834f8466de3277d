#pragma once

// The main view's share of the update road, for tests over simulated units:
// it connects every unit the device manager reports, attaches it to the
// middleware of its kind, tells the checker the running versions, hands
// upload events, errors and losses to the update dialog on the message
// thread, and asks the dialog whether a unit that came back finished its update.

#include "devices/manager/KalvostarDeviceManager.h"
#include "notifications/IgnoringNotificationsListener.h"
#include "update/checker/UpdatesChecker.h"
#include "views/connection/CommunicationMiddleware.h"
#include "views/update/FWSWUpdateDlg.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace updateroad
{
namespace kv = norvik::kalvostar;

class MainViewStandIn : public kv::KalvostarDeviceManager::KalvostarDeviceManagerListener,
                        public norvik::testing::IgnoringNotificationsListener
{
public:
    MainViewStandIn(CommunicationMiddleware& headphones, CommunicationMiddleware& transmitter, UpdatesChecker& checker)
        : headphonesMiddleware(headphones), transmitterMiddleware(transmitter), updatesChecker(checker)
    {
    }

    ~MainViewStandIn() override { *alive = false; }

    void setDialog(FWSWUpdateDlg* d) { dialog = d; }

    // Called on the message thread after each upload event reached the dialog.
    std::function<void(int event, float progress, bool ok)> onUploadEvent;
    // Called on the message thread once a unit is attached and checked.
    std::function<void(const kv::DeviceInfoRecord& info, bool finished)> onAttached;
    // When set, a unit's upload end is handed over just after its loss, as the
    // main view's timer does when both wait for the same pass.
    std::atomic<bool> endAfterLoss{false};

    struct Attach
    {
        int deviceType;
        std::string version;
        bool updateFinished;
    };

    std::vector<Attach> attaches() const
    {
        const std::lock_guard lock(mutex);
        return attached;
    }

    // Manager reports: detector threads, manager lock held.
    void deviceUpdated(std::shared_ptr<kv::KalvostarDevice> device) override { connect(device); }
    void deviceFound(std::shared_ptr<kv::KalvostarDevice> device) override { connect(device); }
    void hotplugEvent() override {}
    void deviceLost(std::shared_ptr<kv::KalvostarDevice> device) override
    {
        const int type = device->deviceType;
        post(
            [this, type, weak = std::weak_ptr<kv::KalvostarDevice>(device)]
            {
                auto& mw = type == kv::IKalvostarDevice::NVTX ? transmitterMiddleware : headphonesMiddleware;
                if (dialog != nullptr && type == kv::IKalvostarDevice::NVTX && dialog->isUpdatingTransmitter())
                    dialog->transmitterDisconnected();
                if (dialog != nullptr && type != kv::IKalvostarDevice::NVTX && dialog->isUpdatingHeadphones())
                    dialog->headphonesDisconnected();
                if (const auto end = takeHeldEnd(type))
                    end();
                mw.setDevice(nullptr, false);
                if (type == kv::IKalvostarDevice::NVTX)
                    updatesChecker.setTransmitterFWVersion({});
                else
                    updatesChecker.setHeadphonesFWVersion({});
                if (auto d = weak.lock())
                    d->setNotificationsListener(nullptr);
            });
    }

    // Unit notifications: device-layer threads.
    void transferProgress(int event, int type, bool ok, const std::string&, uint32_t, float value, float) override
    {
        if (event != UploadProgress && event != UploadFinished)
            return;
        if (event == UploadFinished && endAfterLoss)
        {
            const std::lock_guard lock(mutex);
            heldEnds[type] = [this, event, value, ok] { handUploadEvent(event, value, ok); };
            return;
        }
        post([this, event, value, ok] { handUploadEvent(event, value, ok); });
    }
    void gapFileUploadFinished(kv::IKalvostarDevice*) override
    {
        if (dialog != nullptr)
            dialog->handleFWUpdateError();
    }

private:
    void handUploadEvent(int event, float value, bool ok)
    {
        if (dialog != nullptr)
            dialog->handleFWUpdateEvent(value, event, ok);
        if (onUploadEvent)
            onUploadEvent(event, value, ok);
    }

    std::function<void()> takeHeldEnd(int type)
    {
        const std::lock_guard lock(mutex);
        const auto held = heldEnds.find(type);
        if (held == heldEnds.end())
            return {};
        auto end = std::move(held->second);
        heldEnds.erase(held);
        return end;
    }

    template <typename Call>
    void post(Call&& call)
    {
        juce::MessageManager::callAsync(
            [keep = alive, call = std::forward<Call>(call)]() mutable
            {
                if (*keep)
                    call();
            });
    }

    void connect(const std::shared_ptr<kv::KalvostarDevice>& device)
    {
        if (device->isConnected() || device->getUSBDevice() == nullptr)
            return;
        device->setNotificationsListener(this);
        device->connectAsync(
            [this, keep = alive](kv::ReturnValue result, std::weak_ptr<kv::KalvostarDevice> weak)
            {
                auto unit = weak.lock();
                if (!*keep || unit == nullptr)
                    return;
                if (result != kv::ReturnValue::Ok)
                {
                    // As the auto-connect manager does: try again a moment later.
                    juce::Timer::callAfterDelay(200,
                                                [this, keep, weak]
                                                {
                                                    if (auto again = weak.lock(); *keep && again != nullptr)
                                                        connect(again);
                                                });
                    return;
                }
                post(
                    [this, weak]
                    {
                        auto attachedUnit = weak.lock();
                        if (attachedUnit == nullptr)
                            return;
                        const auto info = attachedUnit->getDeviceInfo();
                        const bool transmitter = info.deviceType == kv::IKalvostarDevice::NVTX;
                        (transmitter ? transmitterMiddleware : headphonesMiddleware).setDevice(attachedUnit, false);
                        const auto& v = info.version;
                        const juce::String apiText =
                            juce::String(v.apiMajor) + "." + juce::String(v.apiMinor) + "." + juce::String(v.apiPatch);
                        if (transmitter)
                            updatesChecker.setTransmitterFWVersion(apiText);
                        else
                            updatesChecker.setHeadphonesFWVersion(apiText);
                        const bool finished = dialog == nullptr || dialog->checkUpdateFinished(info);
                        updatesChecker.checkForUpdates(false);
                        {
                            const std::lock_guard lock(mutex);
                            attached.push_back({info.deviceType, v.text, finished});
                        }
                        if (onAttached)
                            onAttached(info, finished);
                    });
            });
    }

    CommunicationMiddleware& headphonesMiddleware;
    CommunicationMiddleware& transmitterMiddleware;
    UpdatesChecker& updatesChecker;
    FWSWUpdateDlg* dialog = nullptr;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    mutable std::mutex mutex;
    std::vector<Attach> attached;
    // Upload ends waiting for their unit's loss, by device type.
    std::map<int, std::function<void()>> heldEnds;
};

} // namespace updateroad
