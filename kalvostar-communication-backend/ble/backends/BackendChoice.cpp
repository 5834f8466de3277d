// The one place that picks the Bluetooth stack behind the facade.

#include "SimpleBLE/Backend.h"

#include "BlueZ/BlueZBackend.h"

#include <cstdlib>
#include <mutex>
#include <utility>

namespace SimpleBLE::Backends
{

namespace
{

// The simulated stack before the simulated radio is put in place: the radio
// reads as off and there is no adapter.
class NoRadio : public BackendBase
{
public:
    bool bluetooth_enabled() override { return false; }
    std::optional<std::vector<std::shared_ptr<AdapterBase>>> get_adapters() override
    {
        return std::vector<std::shared_ptr<AdapterBase>>{};
    }
};

std::shared_ptr<BackendBase> platformBackend()
{
    if (chosen_stack() == "bluez")
        return std::make_shared<BlueZBackend>();
    return std::make_shared<NoRadio>();
}

std::mutex choiceLock;
std::shared_ptr<BackendBase> chosen;

} // namespace

std::string choose_stack(const char* asked, const std::function<bool()>& daemonOnSystemBus)
{
    const std::string name = asked != nullptr ? asked : "";
    if (name == "bluez" || name == "simulated")
        return name;
    return daemonOnSystemBus() ? "bluez" : "simulated";
}

std::string chosen_stack()
{
    static const std::string stack = choose_stack(std::getenv("NORVIK_BLE_BACKEND"), [] { return bluezOnSystemBus(); });
    return stack;
}

std::shared_ptr<BackendBase> current()
{
    const std::lock_guard lock(choiceLock);
    if (chosen == nullptr)
        chosen = platformBackend();
    return chosen;
}

std::shared_ptr<BackendBase> replace(std::shared_ptr<BackendBase> backend)
{
    const std::lock_guard lock(choiceLock);
    return std::exchange(chosen, std::move(backend));
}

} // namespace SimpleBLE::Backends
