#pragma once

#include "interfaces/IKalvostarDevice.h"
#include "norvik/Clock.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace norvik::kalvostar
{

// Values of the "upload" message: a start record announces the file, data
// records carry it in chunks. Numbers are big-endian.
namespace uploadRecords
{
inline constexpr uint8_t startType = 0x11;
inline constexpr uint8_t dataType = 0x22;
// Files of this size or more do not fit the start record's 24-bit size.
inline constexpr uint64_t sizeLimit = 0x1000000;
inline constexpr std::size_t bleChunkSize = 505;
inline constexpr std::size_t usbChunkSize = 497;

// 0x11 0x00 0x00 0x00, sent before the real start record.
std::vector<uint8_t> emptyStart();
// 0x11, size (low 24 bits), ackInterval (16 bits), then the name without terminator.
std::vector<uint8_t> start(uint32_t size, uint64_t ackInterval, std::string_view name);
// 0x22, chunk index (low 24 bits), then the chunk's bytes.
std::vector<uint8_t> data(uint32_t index, const uint8_t* bytes, std::size_t length);
} // namespace uploadRecords

// How a transport sends a file's chunks.
struct UploadChunking
{
    std::size_t chunkSize = uploadRecords::usbChunkSize;
    // A chunk whose write fails is tried again, this often in all, this far apart.
    int attemptsPerChunk = 10;
    std::chrono::milliseconds retryPause{50};
    // Called after each chunk whose index is above 0 and a multiple of the
    // record's ackInterval (the BLE half waits there for the unit); empty: no wait.
    std::function<void(uint32_t index)> waitForAck;
};

// Writes one "upload" record as the chunking tries a chunk: attempts spaced
// by its pause until one succeeds; false when all failed or `thread` (may be
// null) was asked to exit first.
bool writeUploadRecord(IKalvostarDevice& transport, const std::vector<uint8_t>& record, juce::Thread* thread,
                       const UploadChunking& chunking, norvik::Clock& clock = norvik::systemClock());

// Writes the record's data as "upload" data records through the transport's
// setValueBinary, in order, reporting event 4 through `listener` (may be null)
// after each chunk written, until done or `thread` is asked to exit. True when
// every chunk was written; false when one failed all its attempts or the
// thread was asked to exit first.
bool sendUploadChunks(IKalvostarDevice& transport, const UploadRecord& record,
                      IKalvostarDeviceNotificationsListener* listener, juce::Thread* thread,
                      const UploadChunking& chunking, norvik::Clock& clock = norvik::systemClock());

} // namespace norvik::kalvostar
