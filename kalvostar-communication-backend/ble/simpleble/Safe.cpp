/*
 * Puts a layer that lets no backend exception out between the program and the Bluetooth backend.
 * Peripheral and Adapter are handles sharing ownership of a backend object, and their calls go
 * through guarded, which turns an exception into an empty optional or false. Callbacks travel the
 * other way: shielded wraps them before the backend stores them, so what a handler throws stops
 * there. Adapters come from the backend that is current when get_adapters runs, and peripherals
 * arrive through the scan callbacks.
 */
#include "SimpleBLE/Safe.h"

#include "SimpleBLE/Backend.h"

#include <stdexcept>

namespace SimpleBLE::Safe
{

namespace
{

// Runs a backend call; any exception becomes `failed`.
template <typename Call, typename Result>
Result guarded(Call&& call, Result failed) noexcept
{
    try
    {
        // The result is converted to Result here, inside the try, so a failing conversion also
        // ends as `failed`. Result is deduced from the fallback alone, which is why callers pass a
        // typed empty optional and not std::nullopt.
        return call();
    }
    catch (...)
    {
        return failed;
    }
}

// A handler that throws must not end the backend thread that runs it.
template <typename... Args>
std::function<void(Args...)> shielded(std::function<void(Args...)> callback)
{
    // An empty function must stay empty: backends take it as "remove the callback", and a wrapper
    // around it would count as set.
    if (!callback)
        return {};
    return [callback = std::move(callback)](Args... args)
    {
        try
        {
            // The arguments are this call's own copies, so they can be moved on to the handler.
            callback(std::move(args)...);
        }
        catch (...)
        {
        }
    };
}

} // namespace

//==============================================================================
Peripheral::Peripheral(std::shared_ptr<Backends::PeripheralBase> peripheral) : internal(std::move(peripheral)) {}

Backends::PeripheralBase& Peripheral::backend() const
{
    // The throw is meant for guarded: callers must use backend() inside the guarded lambda, since
    // outside it the exception would leave a noexcept method and end the program.
    if (!internal)
        throw std::logic_error("empty peripheral handle");
    return *internal;
}

std::optional<std::string> Peripheral::identifier() noexcept
{
    // An empty result means either that the backend had no value or that the call failed; the
    // caller cannot tell which.
    return guarded([&] { return backend().identifier(); }, std::optional<std::string>{});
}

std::optional<BluetoothAddress> Peripheral::address() noexcept
{
    return guarded([&] { return backend().address(); }, std::optional<BluetoothAddress>{});
}

std::optional<int16_t> Peripheral::rssi() noexcept
{
    return guarded([&] { return backend().rssi(); }, std::optional<int16_t>{});
}

std::optional<bool> Peripheral::is_connectable() noexcept
{
    return guarded([&] { return backend().is_connectable(); }, std::optional<bool>{});
}

std::optional<bool> Peripheral::is_connected() noexcept
{
    return guarded([&] { return backend().is_connected(); }, std::optional<bool>{});
}

bool Peripheral::connect() noexcept
{
    // A connected handler that throws does not turn a successful connect into false, because
    // shielded has already swallowed its exception.
    return guarded([&] { return backend().connect(); }, false);
}

bool Peripheral::disconnect() noexcept
{
    return guarded([&] { return backend().disconnect(); }, false);
}

std::optional<ByteArray> Peripheral::read(const BluetoothUUID& service, const BluetoothUUID& characteristic) noexcept
{
    return guarded([&] { return backend().read(service, characteristic); }, std::optional<ByteArray>{});
}

bool Peripheral::write_request(const BluetoothUUID& service, const BluetoothUUID& characteristic,
                               const ByteArray& data) noexcept
{
    return guarded([&] { return backend().write_request(service, characteristic, data); }, false);
}

bool Peripheral::write_command(const BluetoothUUID& service, const BluetoothUUID& characteristic,
                               const ByteArray& data) noexcept
{
    return guarded([&] { return backend().write_command(service, characteristic, data); }, false);
}

bool Peripheral::notify(const BluetoothUUID& service, const BluetoothUUID& characteristic,
                        std::function<void(ByteArray payload)> callback) noexcept
{
    // Wrapping happens inside the guarded lambda, so running out of memory there also gives false.
    return guarded([&] { return backend().notify(service, characteristic, shielded(std::move(callback))); }, false);
}

bool Peripheral::unsubscribe(const BluetoothUUID& service, const BluetoothUUID& characteristic) noexcept
{
    return guarded([&] { return backend().unsubscribe(service, characteristic); }, false);
}

bool Peripheral::set_callback_on_connected(std::function<void()> callback) noexcept
{
    return guarded([&] { return backend().set_callback_on_connected(shielded(std::move(callback))); }, false);
}

bool Peripheral::set_callback_on_disconnected(std::function<void()> callback) noexcept
{
    return guarded([&] { return backend().set_callback_on_disconnected(shielded(std::move(callback))); }, false);
}

//==============================================================================
Adapter::Adapter(std::shared_ptr<Backends::AdapterBase> adapter) : internal(std::move(adapter)) {}

Backends::AdapterBase& Adapter::backend() const
{
    if (!internal)
        throw std::logic_error("empty adapter handle");
    return *internal;
}

bool Adapter::bluetooth_enabled() noexcept
{
    // This asks the current backend directly and needs no adapter handle. False means off or could
    // not be asked.
    return guarded([] { return Backends::current()->bluetooth_enabled(); }, false);
}

std::optional<std::vector<Adapter>> Adapter::get_adapters() noexcept
{
    return guarded(
        []() -> std::optional<std::vector<Adapter>>
        {
            auto found = Backends::current()->get_adapters();
            // No answer stays distinct from no adapters: a failed query gives an empty optional,
            // while a backend that lists none gives a vector of size 0.
            if (!found)
                return std::nullopt;
            std::vector<Adapter> adapters;
            adapters.reserve(found->size());
            for (auto& adapter : *found)
                adapters.emplace_back(std::move(adapter));
            return adapters;
        },
        std::optional<std::vector<Adapter>>{});
}

bool Adapter::scan_start() noexcept
{
    return guarded([&] { return backend().scan_start(); }, false);
}

bool Adapter::scan_stop() noexcept
{
    return guarded([&] { return backend().scan_stop(); }, false);
}

std::optional<bool> Adapter::scan_is_active() noexcept
{
    return guarded([&] { return backend().scan_is_active(); }, std::optional<bool>{});
}

namespace
{
Backends::AdapterBase::ScanCallback toBackend(std::function<void(Peripheral)> callback)
{
    // The check is needed here as well as in shielded: the adapting lambda below is never empty,
    // so shielded could not see that the user's callback is.
    if (!callback)
        return {};
    // The shield is outermost and so covers both making the handle and running the user's
    // callback. Each report gets a new Peripheral: two reports of one backend object give two
    // handles sharing it.
    return shielded(std::function<void(std::shared_ptr<Backends::PeripheralBase>)>(
        [callback = std::move(callback)](std::shared_ptr<Backends::PeripheralBase> peripheral)
        { callback(Peripheral(std::move(peripheral))); }));
}
} // namespace

bool Adapter::set_callback_on_scan_found(std::function<void(Peripheral)> callback) noexcept
{
    return guarded([&] { return backend().set_callback_on_scan_found(toBackend(std::move(callback))); }, false);
}

bool Adapter::set_callback_on_scan_updated(std::function<void(Peripheral)> callback) noexcept
{
    return guarded([&] { return backend().set_callback_on_scan_updated(toBackend(std::move(callback))); }, false);
}

} // namespace SimpleBLE::Safe
