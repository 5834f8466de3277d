#pragma once

#include "nvk/DriverApi.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace NVK
{

// The one loaded driver per process and the handles that back ends opened.
// Each registered handle carries a token, so a back end can tell that its
// shared handle was closed by someone else (an enumeration, another back end)
// even if the driver later hands out the same number again.
class DriverApiHolder
{
public:
    struct OpenHandle
    {
        driver::Handle handle = 0;
        uint64_t token = 0;
    };

    // The holder, loading the driver from the class ids when none exists yet.
    // Throws "THESYCON: Unable to load the driver API DLL" when none loads; a
    // later call tries again.
    static DriverApiHolder& acquire(const std::vector<std::wstring>& classIds);

    const driver::CallTable& calls() const { return api->calls(); }
    std::string statusText(driver::Status status) const { return api->statusText(status); }
    const DriverApi& driverApi() const { return *api; }

    std::optional<OpenHandle> find(uint32_t index) const;
    // Registers index -> handle unless the index is there; returns the entry.
    OpenHandle registerHandle(uint32_t index, driver::Handle handle);
    bool isLive(uint64_t token) const;
    // Removes the entry holding the handle; true when there was one.
    bool removeHandle(driver::Handle handle);
    // Closes every registered handle and forgets them. Counts as an
    // enumeration: handles opened before it and never registered are void too.
    void closeAll();
    uint64_t enumerationCount() const;
    size_t openHandleCount() const;

    ~DriverApiHolder();

private:
    explicit DriverApiHolder(std::unique_ptr<DriverApi> api);

    std::unique_ptr<DriverApi> api;
    // Guards only the map: the notification worker checks its handle while
    // another thread may be enumerating.
    mutable std::mutex mapMutex;
    std::map<uint32_t, OpenHandle> openHandles;
    uint64_t nextToken = 1;
    uint64_t enumerations = 0;
};

} // namespace NVK
