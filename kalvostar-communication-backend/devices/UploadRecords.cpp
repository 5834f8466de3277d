/*
 * Turns a file's bytes into "upload" records and writes them to a unit, trying each one again on
 * failure. sendUploadChunks cuts the data into chunks, has uploadRecords::data wrap each one and
 * passes it to writeUploadRecord, which calls the transport. Start records are only built here;
 * sending them first is up to the caller.
 */
#include "devices/UploadRecords.h"

#include <algorithm>

namespace norvik::kalvostar
{
namespace uploadRecords
{
namespace
{
// Bits above the low 24 are dropped: 0x010203 gives 01 02 03, but 0x1000000 would give 00 00 00,
// hence sizeLimit.
void put24(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>((value >> 16) & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
    out.push_back(static_cast<uint8_t>(value & 0xFF));
}
} // namespace

std::vector<uint8_t> emptyStart() { return {startType, 0x00, 0x00, 0x00}; }

std::vector<uint8_t> start(uint32_t size, uint64_t ackInterval, std::string_view name)
{
    std::vector<uint8_t> record{startType};
    record.reserve(6 + name.size());
    put24(record, size);
    record.push_back(static_cast<uint8_t>((ackInterval >> 8) & 0xFF));
    record.push_back(static_cast<uint8_t>(ackInterval & 0xFF));
    record.insert(record.end(), name.begin(), name.end());
    return record;
}

std::vector<uint8_t> data(uint32_t index, const uint8_t* bytes, std::size_t length)
{
    std::vector<uint8_t> record{dataType};
    record.reserve(4 + length);
    put24(record, index);
    record.insert(record.end(), bytes, bytes + length);
    return record;
}
} // namespace uploadRecords

bool writeUploadRecord(IKalvostarDevice& transport, const std::vector<uint8_t>& record, juce::Thread* thread,
                       const UploadChunking& chunking, norvik::Clock& clock)
{
    // At least one attempt is made, even when attemptsPerChunk is 0 or negative.
    for (int attempt = 0; attempt < std::max(chunking.attemptsPerChunk, 1); ++attempt)
    {
        // The pause stands before a retry, not after a failure, so 10 failed attempts sleep 9
        // times.
        if (attempt > 0)
            clock.sleepFor(chunking.retryPause);
        if (thread != nullptr && thread->threadShouldExit())
            return false;
        if (transport.setValueBinary("upload", record) == ReturnValue::Ok)
            return true;
    }
    return false;
}

bool sendUploadChunks(IKalvostarDevice& transport, const UploadRecord& record,
                      IKalvostarDeviceNotificationsListener* listener, juce::Thread* thread,
                      const UploadChunking& chunking, norvik::Clock& clock)
{
    const auto shouldExit = [thread] { return thread != nullptr && thread->threadShouldExit(); };
    const auto* bytes = static_cast<const uint8_t*>(record.data.getData());
    const std::size_t size = record.data.getSize();
    const std::size_t chunkSize = std::max<std::size_t>(chunking.chunkSize, 1);
    // Rounds up: 1000 bytes in chunks of 497 give 1496 / 497 = 3 records of 497, 497 and 6 bytes.
    // An empty file gives 0 records and the result true.
    const std::size_t count = (size + chunkSize - 1) / chunkSize;
    const std::string path = record.path.toStdString();

    for (std::size_t i = 0; i < count; ++i)
    {
        const std::size_t offset = i * chunkSize;
        const auto chunk =
            uploadRecords::data(static_cast<uint32_t>(i), bytes + offset, std::min(chunkSize, size - offset));
        if (!writeUploadRecord(transport, chunk, thread, chunking, clock))
            return false;
        // The test for an ackInterval above 0 also keeps the modulo from dividing by zero. With an
        // interval of 4 the waits follow chunks 4, 8, 12.
        if (chunking.waitForAck && i > 0 && record.ackInterval > 0 && i % record.ackInterval == 0)
            chunking.waitForAck(static_cast<uint32_t>(i));
        if (shouldExit())
            return false;
        if (listener != nullptr)
            listener->transferProgress(IKalvostarDeviceNotificationsListener::UploadProgress, transport.deviceType,
                                       true, path, static_cast<uint32_t>(size),
                                       static_cast<float>(i + 1) / static_cast<float>(count), 0.0f);
    }
    return true;
}

} // namespace norvik::kalvostar
