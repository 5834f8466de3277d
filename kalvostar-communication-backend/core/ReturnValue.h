#pragma once

namespace norvik::kalvostar
{

// Result of every device, transport, detector and parameter-layer operation.
// The numbers are fixed: units, logs and the window all speak them.
enum class ReturnValue : int
{
    Ok = 0,
    Fail = 1,
    BluetoothNotEnabled = 2,
    NoBluetoothAdapter = 3,
    BluetoothNotEnabledOrNoAdapter = 4,
    NotBleDevice = 5,
    BleNotConnectable = 6,
    BleNotConnected = 7,
    BleConnectError = 8,
    BlePeripheralError = 9,
    BleLockFailed = 10,
    UsbOpenFailed = 11,
    UsbInfoReadFailed = 12,
    UsbDfuNotAllowed = 13,
    UsbNotOpened = 14,
    UsbDriverError = 15,
    UsbUnknownError = 16,
    UsbReadError = 17,
    UsbReadTimeout = 18,
    UsbWriteError = 19,
    UsbWriteTimeout = 20,
    UsbWriteBinaryError = 21,
    UsbGap9Error = 22,
    UsbLockFailed = 23,
    UsbMalformedPayload = 24,
    TickNotAllowed = 25,
    DeviceMutexLocked = 26,
    FirmwareUpdateRequired = 27,
    InitialStateReadFailed = 28,
    NotImplemented = 29,
};

constexpr int toInt(ReturnValue value) noexcept { return static_cast<int>(value); }
constexpr bool succeeded(ReturnValue value) noexcept { return value == ReturnValue::Ok; }

} // namespace norvik::kalvostar
