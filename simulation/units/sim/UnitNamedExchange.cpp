// The unit's side of a transport that writes a message name and its value
// apart (the BLE face), and the receiver of files sent with "upload".

#include "sim/SimulatedUnit.h"

namespace norvik::sim
{

namespace
{

constexpr char uploadStart = 0x11;
constexpr char uploadData = 0x22;

uint32_t bigEndian(const std::string& bytes, size_t at, size_t width)
{
    uint32_t v = 0;
    for (size_t i = 0; i < width; ++i)
        v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
    return v;
}

} // namespace

std::optional<std::string> SimulatedUnit::readNamed(const std::string& name) const { return value(name); }

bool SimulatedUnit::writeNamed(const std::string& name, const std::string& bytes)
{
    std::lock_guard lock(mutex);
    sets.push_back({name, bytes});
    if (name == "upload")
    {
        receiveUploadRecord(bytes);
        return true;
    }
    const auto it = store.find(name);
    if (it == store.end())
        return false;
    it->second = bytes;
    return true;
}

void SimulatedUnit::receiveUploadRecord(const std::string& record)
{
    if (record.size() >= 4 && record[0] == uploadStart)
    {
        upload = {};
        upload.started = true;
        upload.size = bigEndian(record, 1, 3);
        if (record.size() >= 6)
        {
            upload.ackInterval = static_cast<uint16_t>(bigEndian(record, 4, 2));
            upload.name = record.substr(6);
        }
        return;
    }
    if (record.size() < 4 || record[0] != uploadData || upload.complete)
        return;

    // Only the chunk expected next counts; a repeat or a gap is dropped.
    const uint32_t index = bigEndian(record, 1, 3);
    if (index != upload.chunkIndices.size())
        return;
    upload.chunkIndices.push_back(index);
    upload.bytes += record.substr(4);
    upload.complete = upload.bytes.size() >= upload.size;

    // "upload_success" also counts as the last chunk's acknowledgement.
    if (upload.complete)
        queueNotification("supload_success");
    else if (acknowledgeUploads && upload.ackInterval != 0 && index > 0 && index % upload.ackInterval == 0)
        queueNotification("supload_tick");
}

ReceivedUpload SimulatedUnit::receivedUpload() const
{
    std::lock_guard lock(mutex);
    return upload;
}

void SimulatedUnit::setUploadAcknowledgements(bool on)
{
    std::lock_guard lock(mutex);
    acknowledgeUploads = on;
}

} // namespace norvik::sim
