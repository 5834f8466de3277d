#pragma once

// What a Bluetooth stack must offer behind the facade. Backends may throw;
// the Safe layer turns every exception into a missing value or false.

#include "SimpleBLE/Types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace SimpleBLE::Backends
{

class PeripheralBase
{
public:
    virtual ~PeripheralBase() = default;

    virtual std::optional<std::string> identifier() = 0;
    virtual std::optional<BluetoothAddress> address() = 0;
    virtual std::optional<int16_t> rssi() = 0;
    virtual std::optional<bool> is_connectable() = 0;
    virtual std::optional<bool> is_connected() = 0;

    // Returns once the link is up and the connected callback has run.
    virtual bool connect() = 0;
    virtual bool disconnect() = 0;

    virtual std::optional<ByteArray> read(const BluetoothUUID& service, const BluetoothUUID& characteristic) = 0;
    virtual bool write_request(const BluetoothUUID& service, const BluetoothUUID& characteristic,
                               const ByteArray& data) = 0;
    virtual bool write_command(const BluetoothUUID& service, const BluetoothUUID& characteristic,
                               const ByteArray& data) = 0;
    virtual bool notify(const BluetoothUUID& service, const BluetoothUUID& characteristic,
                        std::function<void(ByteArray payload)> callback) = 0;
    virtual bool unsubscribe(const BluetoothUUID& service, const BluetoothUUID& characteristic) = 0;

    // An empty function removes the callback.
    virtual bool set_callback_on_connected(std::function<void()> callback) = 0;
    virtual bool set_callback_on_disconnected(std::function<void()> callback) = 0;
};

class AdapterBase
{
public:
    using ScanCallback = std::function<void(std::shared_ptr<PeripheralBase>)>;

    virtual ~AdapterBase() = default;

    virtual bool scan_start() = 0;
    virtual bool scan_stop() = 0;
    virtual std::optional<bool> scan_is_active() = 0;
    // Callbacks run on the backend's own threads.
    virtual bool set_callback_on_scan_found(ScanCallback callback) = 0;
    virtual bool set_callback_on_scan_updated(ScanCallback callback) = 0;
};

// One Bluetooth stack: whether the radio is on, and its adapters.
class BackendBase
{
public:
    virtual ~BackendBase() = default;

    virtual bool bluetooth_enabled() = 0;
    virtual std::optional<std::vector<std::shared_ptr<AdapterBase>>> get_adapters() = 0;
};

// The stack the program runs on, "bluez" or "simulated": NORVIK_BLE_BACKEND
// when it names one, else "bluez" when the daemon is on the system bus. Asked
// once per run.
std::string chosen_stack();
// The rule behind it: `asked` is NORVIK_BLE_BACKEND (null when unset); the
// bus is asked only when `asked` names no stack.
std::string choose_stack(const char* asked, const std::function<bool()>& daemonOnSystemBus);

// The stack the facade talks to. Chosen in one place (BackendChoice.cpp): the
// daemon's, or with "simulated" no radio until the simulated one is put in place.
std::shared_ptr<BackendBase> current();
// Puts `backend` in place of the chosen one (tests, the demo); null goes back
// to the choice. Returns the one replaced. Adapters taken earlier keep theirs.
std::shared_ptr<BackendBase> replace(std::shared_ptr<BackendBase> backend);

} // namespace SimpleBLE::Backends
