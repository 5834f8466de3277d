#pragma once

#include "protocol/ParamValue.h"
#include "protocol/SessionAPI.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace norvik::kalvostar
{

// The parameter map of one attached unit, shared by the views (message
// thread), the device thread and the notification handler. The two maps are
// fixed at construction; entry contents change under `mutex`, one entry at a time.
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
    // The entry, or null. Read and change its contents only with `mutex` held.
    Entry* find(int id);

    void setParameter(int id, ParamValue value);
    void setLocalParameter(int id, ParamValue value);
    void setByName(const std::string& name, ParamValue value);
    void requestRead(int id);

    // Device thread, before the tick. A value that cannot be packed is
    // dropped with a log line rather than kept pending for ever.
    void flushPendingWrites();
    // Device thread, after the tick.
    void refreshFromDevice();

    // Calls fn(id, entry) for every entry, in id order, with `mutex` held for each call.
    void forEachEntry(const std::function<void(int, Entry&)>& fn);

    std::mutex mutex;

private:
    void storeReported(int id, ParamValue value);

    std::map<int, Entry> entries;
    std::map<std::string_view, int> idsByName;
};

} // namespace norvik::kalvostar
