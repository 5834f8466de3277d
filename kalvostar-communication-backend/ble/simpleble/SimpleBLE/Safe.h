#pragma once

// The Bluetooth LE central interface the program uses: adapters that scan and
// peripherals that connect, read, write and notify. Nothing here throws: a
// failure is a false or a missing value. Adapter and Peripheral are cheap
// copyable handles; copies share the same state.

#include "SimpleBLE/Types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace SimpleBLE
{

namespace Backends
{
class AdapterBase;
class PeripheralBase;
} // namespace Backends

namespace Safe
{

class Peripheral
{
public:
    explicit Peripheral(std::shared_ptr<Backends::PeripheralBase> peripheral);

    std::optional<std::string> identifier() noexcept;
    std::optional<BluetoothAddress> address() noexcept;
    std::optional<int16_t> rssi() noexcept;
    std::optional<bool> is_connectable() noexcept;
    std::optional<bool> is_connected() noexcept;

    bool connect() noexcept;
    bool disconnect() noexcept;

    // No value: the read failed.
    std::optional<ByteArray> read(const BluetoothUUID& service, const BluetoothUUID& characteristic) noexcept;
    // Write with response.
    bool write_request(const BluetoothUUID& service, const BluetoothUUID& characteristic,
                       const ByteArray& data) noexcept;
    // Write without response.
    bool write_command(const BluetoothUUID& service, const BluetoothUUID& characteristic,
                       const ByteArray& data) noexcept;
    // The callback runs on a library thread, once per notification payload.
    bool notify(const BluetoothUUID& service, const BluetoothUUID& characteristic,
                std::function<void(ByteArray payload)> callback) noexcept;
    bool unsubscribe(const BluetoothUUID& service, const BluetoothUUID& characteristic) noexcept;

    // Run on a library thread; an empty function removes the callback.
    bool set_callback_on_connected(std::function<void()> callback) noexcept;
    bool set_callback_on_disconnected(std::function<void()> callback) noexcept;

private:
    Backends::PeripheralBase& backend() const;

    std::shared_ptr<Backends::PeripheralBase> internal;
};

class Adapter
{
public:
    explicit Adapter(std::shared_ptr<Backends::AdapterBase> adapter);

    static bool bluetooth_enabled() noexcept;
    // No value: the stack could not be asked.
    static std::optional<std::vector<Adapter>> get_adapters() noexcept;

    bool scan_start() noexcept;
    bool scan_stop() noexcept;
    std::optional<bool> scan_is_active() noexcept;

    // Run on a library thread with the peripheral seen first in this scan,
    // or seen again.
    bool set_callback_on_scan_found(std::function<void(Peripheral)> callback) noexcept;
    bool set_callback_on_scan_updated(std::function<void(Peripheral)> callback) noexcept;

private:
    Backends::AdapterBase& backend() const;

    std::shared_ptr<Backends::AdapterBase> internal;
};

} // namespace Safe
} // namespace SimpleBLE
