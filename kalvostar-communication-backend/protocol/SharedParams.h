#pragma once

#include "protocol/ParamValue.h"
#include "protocol/SessionAPI.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace norvik::kalvostar
{

// The parameter map of one attached unit, shared by the views (message
// thread), the device thread and the notification handler. The two maps are
// fixed at construction; entry contents change under the map's lock, one
// entry at a time, and only through the operations below. The handles share
// ownership of the session's bytes, so a map kept after its unit went away
// stays safe to use; its values then reach no unit.
class SharedParams
{
public:
    struct Entry
    {
        ParamValue value;
        SessionAPI::Param param;
        bool pendingWrite = false;
        bool changed = false;
    };

    SharedParams(const std::map<int, std::string_view>& paramIds, std::map<std::string_view, SessionAPI::Param> params);
    ~SharedParams();
    SharedParams(const SharedParams&) = delete;
    SharedParams& operator=(const SharedParams&) = delete;

    // -1 for a name outside the id map.
    int getParamId(const std::string& name) const;
    // A copy of the entry as it is now, or none.
    std::optional<Entry> find(int id) const;

    void setParameter(int id, ParamValue value);
    void setLocalParameter(int id, ParamValue value);
    void setByName(const std::string& name, ParamValue value);
    void requestRead(int id);

    // Device thread, before the tick. A value that cannot be packed is
    // dropped with a log line rather than kept pending for ever.
    void flushPendingWrites();
    // Device thread, after the tick.
    void refreshFromDevice();

    // Calls fn(id, entry) for every entry, in id order, with the lock held for
    // each call; fn may change the entry's value and flags.
    void forEachEntry(const std::function<void(int, Entry&)>& fn);

private:
    Entry* entryFor(int id);
    void storeReported(int id, ParamValue value);

    mutable std::mutex mutex;
    std::map<int, Entry> entries;
    std::map<std::string_view, int> idsByName;
};

} // namespace norvik::kalvostar
