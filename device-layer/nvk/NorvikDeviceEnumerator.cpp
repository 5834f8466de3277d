/*
 * Compares the caller's device list with the units the handler reports and rebuilds the list when
 * they differ. refresh collects the removed and added ids, returns early if there are none, and
 * otherwise closes the remaining devices, fetches new objects and opens them. The result tells
 * success, not change: callers see a change in added and removed, which stay filled even when
 * opening fails.
 */
#include "nvk/NorvikDeviceEnumerator.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>

namespace NVK
{

NorvikDeviceEnumerator::NorvikDeviceEnumerator(std::unique_ptr<INorvikBackendHandler> handler_,
                                               const SupportedDeviceIdList& supportedIds_)
    : supportedIds(supportedIds_), handler(std::move(handler_))
{
}

bool NorvikDeviceEnumerator::refresh(std::list<std::shared_ptr<NorvikDevice>>& devices,
                                     std::vector<NorvikDeviceID>& added, std::vector<NorvikDeviceID>& removed)
{
    added.clear();
    removed.clear();
    const auto presentList = handler->listPresentDevices(supportedIds);
    const std::vector<NorvikDeviceID> present(presentList.begin(), presentList.end());

    const auto isPresent = [&present](const NorvikDeviceID& id)
    { return std::find(present.begin(), present.end(), id) != present.end(); };

    // erase returns the next element, so the iterator advances only when the device stays.
    for (auto it = devices.begin(); it != devices.end();)
    {
        const auto id = (*it)->getDeviceID();
        if (isPresent(id))
            ++it;
        else
        {
            removed.push_back(id);
            it = devices.erase(it);
        }
    }

    for (const auto& id : present)
    {
        const bool known =
            std::any_of(devices.begin(), devices.end(), [&id](const auto& d) { return d->getDeviceID() == id; });
        if (!known)
            added.push_back(id);
    }

    if (added.empty() && removed.empty())
        return true;

    // Closed explicitly because others may still share these objects, in which case replacing the
    // list would not destroy them.
    for (auto& d : devices)
        d->close();
    devices = handler->enumerateDevices(supportedIds);

    try
    {
        for (auto& d : devices)
            d->open(allowDfu);
    }
    catch (const std::exception& e)
    {
        spdlog::error("Error when opening a device: {}", e.what());
        // One failed open gives up the whole list. As it ends empty, the next refresh reports each
        // present unit as added and tries again.
        for (auto& d : devices)
            d->close();
        devices.clear();
        return false;
    }
    return true;
}

} // namespace NVK
