#pragma once

#include "nvk/INorvikDeviceBackend.h"
#include "usb/KalvostarProductIds.h"

namespace norvik::kalvostar
{

// Tells the generic layer which products belong to the family, which driver
// to load and which device class each product gets.
class KalvostarDeviceBackendHandler : public NVK::NorvikDeviceBackendHandler
{
public:
    using Groups = ProductGroups;

    explicit KalvostarDeviceBackendHandler(const Groups& groups);

    std::list<std::shared_ptr<NVK::NorvikDevice>>
    enumerateDevices(const NVK::SupportedDeviceIdList& supported) override;
    std::list<NVK::NorvikDeviceID> listPresentDevices(const NVK::SupportedDeviceIdList& supported) override;
    std::unique_ptr<NVK::INorvikDeviceBackend> createBackend() override;
    std::unique_ptr<NVK::INorvikBackendHandler> clone() const override;
    std::vector<std::wstring> getDriverClsids() const override;

private:
    const Groups* productGroups;
};

} // namespace norvik::kalvostar
