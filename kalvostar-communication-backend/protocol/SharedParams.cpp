#include "protocol/SharedParams.h"

#include <juce_core/juce_core.h>

#include <exception>

namespace norvik::kalvostar
{

SharedParams::SharedParams(const std::map<int, std::string_view>& paramIds,
                           std::map<std::string_view, SessionAPI::Param> params)
{
    for (const auto& [id, name] : paramIds)
    {
        idsByName[name] = id;
        const auto found = params.find(name);
        if (found != params.end())
            entries.emplace(id, Entry{found->second.get(), found->second, false, false});
    }
}

SharedParams::~SharedParams() = default;

int SharedParams::getParamId(const std::string& name) const
{
    const auto found = idsByName.find(name);
    return found != idsByName.end() ? found->second : -1;
}

SharedParams::Entry* SharedParams::entryFor(int id)
{
    const auto found = entries.find(id);
    return found != entries.end() ? &found->second : nullptr;
}

std::optional<SharedParams::Entry> SharedParams::find(int id) const
{
    const auto found = entries.find(id);
    if (found == entries.end())
        return std::nullopt;
    const std::lock_guard lock(mutex);
    return found->second;
}

void SharedParams::setParameter(int id, ParamValue value)
{
    auto* entry = entryFor(id);
    if (entry == nullptr)
        return;
    const std::lock_guard lock(mutex);
    // A readable message is packed now as well as at the next flush: a tick
    // already running would otherwise see the pending byte beside old write
    // bytes and send those. A value that does not pack is left to the flush,
    // which drops it. Commands wait for the flush, or they would go out twice.
    if (entry->param.isReadable())
    {
        try
        {
            entry->param.set(value);
            entry->param.setPendingWrite(true);
        }
        catch (const std::exception&)
        {
        }
    }
    else
    {
        entry->param.setPendingWrite(true);
    }
    entry->value = std::move(value);
    entry->pendingWrite = true;
}

void SharedParams::storeReported(int id, ParamValue value)
{
    auto* entry = entryFor(id);
    if (entry == nullptr)
        return;
    const std::lock_guard lock(mutex);
    // Packed first: a value that does not fit leaves the entry untouched.
    entry->param.storeValue(value);
    entry->param.setPendingWrite(false);
    entry->value = std::move(value);
    entry->changed = true;
}

void SharedParams::setLocalParameter(int id, ParamValue value) { storeReported(id, std::move(value)); }

void SharedParams::setByName(const std::string& name, ParamValue value)
{
    const auto found = idsByName.find(name);
    if (found != idsByName.end())
        storeReported(found->second, std::move(value));
}

void SharedParams::requestRead(int id)
{
    auto* entry = entryFor(id);
    if (entry == nullptr)
        return;
    const std::lock_guard lock(mutex);
    entry->param.requestRead();
}

void SharedParams::flushPendingWrites()
{
    for (auto& [id, entry] : entries)
    {
        const std::lock_guard lock(mutex);
        if (!entry.pendingWrite)
            continue;
        try
        {
            entry.param.set(entry.value);
        }
        catch (const std::exception& e)
        {
            // Kept pending it would fail again on every pass; drop it and
            // show the unit's value again instead.
            juce::Logger::writeToLog("Dropped pending value of \"" + juce::String(entry.param.getName()) +
                                     "\" (parameter " + juce::String(id) + "): " + e.what());
            entry.param.setPendingWrite(false);
            if (entry.param.isReadable())
            {
                entry.value = entry.param.get();
                entry.changed = true;
            }
        }
        entry.pendingWrite = false;
    }
}

void SharedParams::refreshFromDevice()
{
    for (auto& [id, entry] : entries)
    {
        const std::lock_guard lock(mutex);
        if (!entry.pendingWrite && entry.param.hasChanged())
        {
            entry.value = entry.param.get();
            entry.changed = true;
        }
    }
}

void SharedParams::forEachEntry(const std::function<void(int, Entry&)>& fn)
{
    for (auto& [id, entry] : entries)
    {
        const std::lock_guard lock(mutex);
        fn(id, entry);
    }
}

} // namespace norvik::kalvostar
