// The unit's side of a transport that writes a message name and its value
// apart (the BLE face), and the receiver of files sent with "upload".

#include "sim/SimulatedUnit.h"

#include <algorithm>
#include <utility>

namespace norvik::sim
{

namespace
{

constexpr char uploadStart = 0x11;
constexpr char uploadData = 0x22;

// Reads width bytes with the highest first, so 00 01 F4 gives 500. It checks no bounds: callers
// test the record's size beforehand. The cast to uint8_t stops a byte of 0x80 or more from being
// sign-extended where char is signed.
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
    // Recorded before the name is looked at, so sets also holds writes of unknown names and upload
    // records that are dropped later.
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

// Runs under the lock writeNamed holds and takes none itself. A start record is 0x11, a 3-byte
// size, a 2-byte ackInterval and the name; a data record is 0x22, a 3-byte chunk index and the
// bytes. With an ackInterval of 2, chunks 2 and 4 bring a tick, chunk 0 does not.
void SimulatedUnit::receiveUploadRecord(const std::string& record)
{
    if (record.size() >= 4 && record[0] == uploadStart)
    {
        // Drops what an earlier transfer left, so chunk 0 is expected again.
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
    {
        if (upload.name == "firmware.bin" || upload.name == "firmware_unified.bin")
        {
            installFirmware(std::vector<uint8_t>(upload.bytes.begin(), upload.bytes.end()));
            restartPending = true;
            uploadSuccessFetched = false;
            pollsSinceSuccess = 0;
        }
        queueNotification("supload_success");
    }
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

namespace
{
constexpr uint32_t sectionMagic = 0x123aa321;

uint32_t littleEndian(const std::vector<uint8_t>& bytes, size_t at, size_t width)
{
    uint32_t v = 0;
    for (size_t i = 0; i < width; ++i)
        v |= uint32_t{bytes[at + i]} << (8 * i);
    return v;
}

// The first comparison keeps the unsigned subtraction from wrapping when a section's stated length
// leads past the end of the image.
bool isSection(const std::vector<uint8_t>& image, size_t at)
{
    return at <= image.size() && image.size() - at >= 64 && littleEndian(image, at, 4) == sectionMagic;
}

bool hasText(const std::vector<uint8_t>& image, size_t at, const char* text)
{
    const std::string wanted(text);
    return image.size() >= at + wanted.size() &&
           std::equal(wanted.begin(), wanted.end(), image.begin() + static_cast<long>(at));
}
} // namespace

// The image is counted and kept even when it is not recognised; then the version and the message
// store stay as they are.
void SimulatedUnit::installFirmware(const std::vector<uint8_t>& image)
{
    ++installs;
    firmware = image;
    if (!isSection(image, 0) || !hasText(image, 18, "PRID"))
        return;

    size_t release = 0;
    if (cfg.kind == DeviceKind::Transmitter)
    {
        if (!hasText(image, 22, "kusb"))
            return;
    }
    else
    {
        if (!hasText(image, 22, "k40") && !hasText(image, 22, "k70"))
            return;
        // The release is in the product section further down the chain.
        size_t at = 64 + littleEndian(image, 56, 4);
        // Walks from header to header, adding 64 and the data length. With 16 and 700 data bytes
        // in the first two sections the steps are 80 and 844. It stops at kind 1 or where no
        // section begins.
        while (isSection(image, at) && littleEndian(image, at + 9, 2) != 1)
            at += 64 + littleEndian(image, at + 56, 4);
        if (!isSection(image, at))
            return;
        release = at;
    }
    cfg.firmwareApi = FirmwareApi{image[12], image[13], image[14]};
    cfg.firmwareRelease = FirmwareRelease{image[release + 15], image[release + 16]};
    // The new firmware starts from its own defaults.
    store.clear();
    seedMessageStore();
}

bool SimulatedUnit::notificationFetched(bool tookUploadSuccess)
{
    if (!restartPending)
        return false;
    if (tookUploadSuccess)
    {
        uploadSuccessFetched = true;
        return false;
    }
    // The order of the tests matters: polls before the success was fetched are not counted. With
    // restartPollsAfterUpload at 3, the third poll after it returns true.
    if (!uploadSuccessFetched || ++pollsSinceSuccess < restartPollsAfterUpload)
        return false;
    restartPending = false;
    slowRestart = true;
    return true;
}

bool SimulatedUnit::takeSlowRestart()
{
    std::lock_guard lock(mutex);
    // Read and cleared in one step, so that a later ordinary reboot is not taken for a slow one.
    return std::exchange(slowRestart, false);
}

int SimulatedUnit::firmwareInstalls() const
{
    std::lock_guard lock(mutex);
    return installs;
}

} // namespace norvik::sim
