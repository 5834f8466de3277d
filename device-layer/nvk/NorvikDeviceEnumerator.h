#pragma once

#include "nvk/NorvikDevice.h"

#include <list>
#include <memory>
#include <vector>

namespace NVK
{

// Keeps a list of opened device objects in step with the units present.
class NorvikDeviceEnumerator
{
public:
    NorvikDeviceEnumerator(std::unique_ptr<INorvikBackendHandler> handler, const SupportedDeviceIdList& supportedIds);

    // Any change in the set of present units replaces and reopens every
    // device object of the list.
    bool refresh(std::list<std::shared_ptr<NorvikDevice>>& devices, std::vector<NorvikDeviceID>& added,
                 std::vector<NorvikDeviceID>& removed);

private:
    SupportedDeviceIdList supportedIds;
    bool allowDfu = true;
    std::unique_ptr<INorvikBackendHandler> handler;
};

} // namespace NVK
