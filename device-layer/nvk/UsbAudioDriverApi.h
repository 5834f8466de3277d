/*
 * Describes the driver library as a table of typed C function pointers, with the constants and the
 * record layout that go with them; it neither loads nor calls anything. OpenDeviceByIndex writes
 * out a Handle, which the entries for one unit take as first argument, while the ASIO entries go
 * by instance number and the download entries name a unit by index or not at all. Signatures and
 * offsets must agree with the library, because the compiler sees only this side.
 */
#pragma once

// The USB audio driver's call table, as the program calls it. Every entry is
// exported by the driver library under "TUSBAUDIO_" + its name.

#include <cstdint>

namespace NVK::driver
{

using Status = uint32_t; // 0 is success
using Handle = uint32_t; // 0 is none

inline constexpr Status statusOk = 0;
// How long the driver may take over one class or vendor request.
inline constexpr uint32_t requestTimeoutMs = 500;
inline constexpr uint32_t requiredApiMajor = 5;
inline constexpr uint32_t requiredApiMinor = 7;

// Counted in UTF-16 units, not bytes: 128 units take 256 bytes. Another value would move
// manufacturer and product off their offsets.
inline constexpr uint32_t textUnits = 128;

// Filled by GetDeviceProperties; the back end relies on the offsets only.
struct DeviceProperties
{
    uint32_t vendorId;                // byte 0
    uint32_t productId;               // byte 4
    // BCD keeps one decimal digit in each hexadecimal digit, so 0x0123 is release 1.23.
    uint32_t releaseNumber;           // byte 8, BCD in the low 16 bits
    char16_t serialNumber[textUnits]; // byte 12
    char16_t manufacturer[textUnits]; // byte 268
    char16_t product[textUnits];      // byte 524
};
// 3 * 4 + 3 * 256 = 780. Only the total is checked: two texts swapped would still pass.
static_assert(sizeof(DeviceProperties) == 780);

// GetASIOInstanceInfo takes a bare pointer without a length, so nothing at the call can check that
// the buffer is large enough.
inline constexpr uint32_t asioRecordSize = 208;
inline constexpr uint32_t asioDeviceWordOffset = 4;
inline constexpr uint32_t asioBufferSizeOffset = 28;
inline constexpr uint32_t asioPreferredSizeFlags = 0x10000;

inline constexpr uint32_t configDescriptorBufferSize = 1024;

// Requests a unit takes through ClassVendorRequestOut, to its DFU interface.
inline constexpr uint32_t rebootToDfuRequest = 0xF2;
inline constexpr uint32_t rebootToAppRequest = 0xF3;

inline constexpr uint32_t dfuStateDone = 5;
inline constexpr uint32_t dfuStateFailed = 6;
inline constexpr uint32_t dfuStartFlagsDefault = 0x10;

// C linkage belongs to the pointer types here. An address looked up by name carries no type, so
// neither compiler nor linker notices a signature that differs from the export.
extern "C"
{
    using EnumerateDevicesFn = Status (*)();
    using GetDeviceCountFn = uint32_t (*)();
    using OpenDeviceByIndexFn = Status (*)(uint32_t index, Handle* handle);
    using CloseDeviceFn = Status (*)(Handle handle);
    using GetDevicePropertiesFn = Status (*)(Handle handle, DeviceProperties* properties);
    using GetDeviceUsbModeFn = Status (*)(Handle handle, uint32_t* mode);
    using GetUsbConfigDescriptorFn = Status (*)(Handle handle, uint8_t* buffer, uint32_t bufferSize, uint32_t* length);
    using GetCurrentSampleRateFn = Status (*)(Handle handle, uint32_t* rate);
    using SetSampleRateFn = Status (*)(Handle handle, uint32_t rate);
    using GetASIOInstanceInfoFn = Status (*)(uint32_t instance, uint8_t* record);
    using SetASIOBufferPreferredSizeFn = Status (*)(uint32_t instance, uint32_t deviceWord, uint32_t size,
                                                    uint32_t flags);
    using ClassVendorRequestOutFn = Status (*)(Handle handle, uint32_t recipient, uint32_t requestType,
                                               uint32_t request, uint32_t value, uint32_t index, uint32_t length,
                                               const uint8_t* data, uint32_t* transferred, uint32_t timeoutMs);
    using AudioControlRequestGetFn = Status (*)(Handle handle, uint32_t entity, uint32_t request,
                                                uint32_t controlSelector, uint32_t channel, uint8_t* buffer,
                                                uint32_t length, uint32_t* transferred, uint32_t timeoutMs);
    using AudioControlRequestSetFn = Status (*)(Handle handle, uint32_t entity, uint32_t request,
                                                uint32_t controlSelector, uint32_t channel, const uint8_t* buffer,
                                                uint32_t length, uint32_t* transferred, uint32_t timeoutMs);
    using LoadFirmwareImageFromBufferFn = Status (*)(const uint8_t* image, uint32_t length, uint32_t flags);
    using StartDfuDownloadFn = Status (*)(uint32_t deviceIndex, uint32_t reserved, uint32_t flags);
    using GetDfuStatusFn = Status (*)(uint32_t* state, uint32_t* current, uint32_t* total, uint32_t* dfuStatus);
    using UnloadFirmwareImageFn = Status (*)();
    using EndDfuProcFn = Status (*)();
    using CheckApiVersionFn = int (*)(uint32_t major, uint32_t minor);
    using StatusCodeStringAFn = const char* (*)(Status status);
}

// Members keep the export's exact spelling, so EnumerateDevices is found as
// TUSBAUDIO_EnumerateDevices. All start null and must be filled before use, and a copy of the
// table is only as good as the library staying loaded.
struct CallTable
{
    // An enumeration can close handles that are already open, which is why the back end checks a
    // handle before using it.
    EnumerateDevicesFn EnumerateDevices = nullptr;
    GetDeviceCountFn GetDeviceCount = nullptr;
    OpenDeviceByIndexFn OpenDeviceByIndex = nullptr;
    CloseDeviceFn CloseDevice = nullptr;
    // No size goes along, so the layout of DeviceProperties is the whole agreement on what gets
    // written.
    GetDevicePropertiesFn GetDeviceProperties = nullptr;
    GetDeviceUsbModeFn GetDeviceUsbMode = nullptr;
    GetUsbConfigDescriptorFn GetUsbConfigDescriptor = nullptr;
    GetCurrentSampleRateFn GetCurrentSampleRate = nullptr;
    SetSampleRateFn SetSampleRate = nullptr;
    GetASIOInstanceInfoFn GetASIOInstanceInfo = nullptr;
    SetASIOBufferPreferredSizeFn SetASIOBufferPreferredSize = nullptr;
    ClassVendorRequestOutFn ClassVendorRequestOut = nullptr;
    AudioControlRequestGetFn AudioControlRequestGet = nullptr;
    AudioControlRequestSetFn AudioControlRequestSet = nullptr;
    LoadFirmwareImageFromBufferFn LoadFirmwareImageFromBuffer = nullptr;
    // Takes an index rather than a Handle, so the unit's place in the driver's list has to be
    // found first.
    StartDfuDownloadFn StartDfuDownload = nullptr;
    GetDfuStatusFn GetDfuStatus = nullptr;
    UnloadFirmwareImageFn UnloadFirmwareImage = nullptr;
    EndDfuProcFn EndDfuProc = nullptr;
    // Returns int, unlike the entries that return Status, so do not assume that 0 means success.
    CheckApiVersionFn CheckApiVersion = nullptr;
    StatusCodeStringAFn StatusCodeStringA = nullptr;
};

} // namespace NVK::driver
