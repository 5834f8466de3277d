/*
 * Keeps one loaded driver for the process and a map from device index to open handle that several
 * back ends share. acquire creates the holder on first success; back ends then register handles,
 * look them up by index and use the token to ask whether one is still theirs. creationMutex guards
 * the creation, while mapMutex guards the map, the token counter and the enumeration count.
 */
#include "nvk/DriverApiHolder.h"

#include "nvk/Exceptions.h"

namespace NVK
{

namespace
{
std::mutex creationMutex;
std::unique_ptr<DriverApiHolder>& instance()
{
    static std::unique_ptr<DriverApiHolder> holder;
    return holder;
}
} // namespace

DriverApiHolder::DriverApiHolder(std::unique_ptr<DriverApi> api_) : api(std::move(api_)) {}

// The body runs before the api member is destroyed, so the handles are closed while the library is
// still loaded.
DriverApiHolder::~DriverApiHolder() { closeAll(); }

DriverApiHolder& DriverApiHolder::acquire(const std::vector<std::wstring>& classIds)
{
    std::lock_guard lock(creationMutex);
    auto& holder = instance();
    // Once a holder exists, the class ids of later callers have no effect.
    if (!holder)
    {
        auto api = DriverApi::load(classIds);
        if (!api)
            throw Exceptions::USBBackendException("THESYCON: Unable to load the driver API DLL");
        holder.reset(new DriverApiHolder(std::move(api)));
    }
    return *holder;
}

std::optional<DriverApiHolder::OpenHandle> DriverApiHolder::find(uint32_t index) const
{
    std::lock_guard lock(mapMutex);
    const auto it = openHandles.find(index);
    if (it == openHandles.end())
        return std::nullopt;
    return it->second;
}

DriverApiHolder::OpenHandle DriverApiHolder::registerHandle(uint32_t index, driver::Handle handle)
{
    std::lock_guard lock(mapMutex);
    const auto [it, inserted] = openHandles.try_emplace(index, OpenHandle{handle, 0});
    // An index that is already there keeps its first handle and token. Tokens start at 1, which
    // leaves 0 free to mean "never registered".
    if (inserted)
        it->second.token = nextToken++;
    return it->second;
}

bool DriverApiHolder::isLive(uint64_t token) const
{
    std::lock_guard lock(mapMutex);
    for (const auto& [index, entry] : openHandles)
        if (entry.token == token)
            return true;
    return false;
}

// Only forgets the entry; closing the handle stays with the caller.
bool DriverApiHolder::removeHandle(driver::Handle handle)
{
    std::lock_guard lock(mapMutex);
    for (auto it = openHandles.begin(); it != openHandles.end(); ++it)
        if (it->second.handle == handle)
        {
            openHandles.erase(it);
            return true;
        }
    return false;
}

void DriverApiHolder::closeAll()
{
    std::map<uint32_t, OpenHandle> closing;
    {
        std::lock_guard lock(mapMutex);
        // The map is emptied under the lock and the driver is called after it is released. The
        // tokens are therefore dead before the first handle closes, and slow driver calls do not
        // block isLive.
        closing.swap(openHandles);
        ++enumerations;
    }
    for (const auto& [index, entry] : closing)
        api->calls().CloseDevice(entry.handle);
}

uint64_t DriverApiHolder::enumerationCount() const
{
    std::lock_guard lock(mapMutex);
    return enumerations;
}

size_t DriverApiHolder::openHandleCount() const
{
    std::lock_guard lock(mapMutex);
    return openHandles.size();
}

} // namespace NVK
