// The one place that picks the Bluetooth stack behind the facade.

#include "SimpleBLE/Backend.h"

#include <mutex>
#include <utility>

namespace SimpleBLE::Backends
{

namespace
{

// No Bluetooth stack on this platform yet: the radio reads as off and there
// is no adapter. A BlueZ backend is chosen here when it exists.
class NoRadio : public BackendBase
{
public:
    bool bluetooth_enabled() override { return false; }
    std::optional<std::vector<std::shared_ptr<AdapterBase>>> get_adapters() override
    {
        return std::vector<std::shared_ptr<AdapterBase>>{};
    }
};

std::shared_ptr<BackendBase> platformBackend() { return std::make_shared<NoRadio>(); }

std::mutex choiceLock;
std::shared_ptr<BackendBase> chosen;

} // namespace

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
