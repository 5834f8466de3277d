/*
 * Decides whether a stream holds a firmware image for a given device type. The first header's
 * magic number and PRID text choose the container check; everything else goes to the plain check,
 * and a failed container is not tried as plain. The container check may walk on to a later section
 * for the release number, then builds a version text and parses it into the record. Both checks
 * touch the record only after their last test has passed.
 */
#include "update/firmware/FirmwareFile.h"

#include <array>
#include <cstring>

namespace
{
constexpr int headerSize = 64;
constexpr uint32_t sectionMagic = 0x123aa321;
constexpr uint16_t productSectionKind = 1;

constexpr juce::int64 plainMinimumSize = 310;
constexpr juce::int64 plainBlockOffset = 256;
constexpr int plainBlockSize = 54;

using Header = std::array<uint8_t, headerSize>;

// Little-endian, put together byte by byte, so neither alignment nor the host's byte order
// matters: the bytes 21 a3 3a 12 give 0x123aa321.
uint32_t read32(const uint8_t* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

uint16_t read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

bool readAt(juce::InputStream& stream, juce::int64 offset, uint8_t* buffer, int size)
{
    // A short read counts as a failure, so a partly filled buffer is never used.
    return stream.setPosition(offset) && stream.read(buffer, size) == size;
}

bool hasText(const Header& header, int offset, const char* text)
{
    // Compares without the terminator; offset plus text length must stay within the 64 header
    // bytes.
    return std::memcmp(header.data() + offset, text, std::strlen(text)) == 0;
}

bool isSectionHeader(const Header& header) { return read32(header.data()) == sectionMagic; }

uint32_t dataLength(const Header& header) { return read32(header.data() + 56); }

const char* productIdFor(int kind)
{
    switch (kind)
    {
    case 0:
        return "k40";
    case 1:
        return "k70";
    case 2:
        return "kusb";
    default:
        return nullptr;
    }
}

// Walks the sections after the first for the product section. Every step
// moves on by at least a header, and a header that would reach past the end
// of the stream ends the walk: a chain of claimed lengths can't loop or run off.
bool findProductSection(juce::InputStream& stream, const Header& first, Header& product)
{
    const juce::int64 size = stream.getTotalLength();
    // The length excludes the header, so a first section with 100 data bytes puts the next header
    // at 164. The sum is 64 bits wide because a 32-bit length near its maximum would wrap.
    juce::int64 offset = headerSize + static_cast<juce::int64>(dataLength(first));
    for (;;)
    {
        // A whole header must fit: with 228 bytes, offset 164 is still read and 165 is not.
        if (offset < 0 || size < 0 || offset > size - headerSize)
            return false;
        if (!readAt(stream, offset, product.data(), headerSize) || !isSectionHeader(product))
            return false;
        if (read16(product.data() + 9) == productSectionKind)
            return true;
        offset += headerSize + static_cast<juce::int64>(dataLength(product));
    }
}

int checkContainer(juce::InputStream& stream, const Header& first, FWUpdateProcessRecord& record, int kind)
{
    const char* productId = productIdFor(kind);
    if (productId == nullptr)
        return notFirmwareFile;

    // Kind 2 takes all its numbers from the first header; kinds 0 and 1 take the release from the
    // product section instead.
    const Header* release = &first;
    Header product{};
    if (kind == 0 || kind == 1)
    {
        if (!findProductSection(stream, first, product) || !hasText(product, 18, "PRID"))
            return notFirmwareFile;
        if (!hasText(first, 22, productId) || !hasText(product, 22, productId))
            return notFirmwareFile;
        release = &product;
    }
    else if (!hasText(first, 22, productId))
    {
        return notFirmwareFile;
    }

    const auto number = [](uint8_t byte) { return juce::String(int{byte}); };
    // With 1, 1, 12 in the first header and 2, 4 in the release header, kind 0 gives
    // ["k40",1,1,12,"v2.4"].
    const juce::String text = "[\"" + juce::String(productId) + "\"," + number(first[12]) + "," + number(first[13]) +
                              "," + number(first[14]) + ",\"v" + number((*release)[15]) + "." + number((*release)[16]) +
                              "\"]";
    record.deviceType = kind;
    norvik::kalvostar::parseDeviceVersion(record.newVersion, text.toStdString());
    return containerFirmwareFile;
}

int checkPlain(juce::InputStream& stream, FWUpdateProcessRecord& record, int kind)
{
    const juce::int64 size = stream.getTotalLength();
    // 310 is 256 plus 54, so the block read below fits.
    if (!stream.setPosition(0) || stream.isExhausted() || size < plainMinimumSize)
        return notFirmwareFile;

    std::array<uint8_t, plainBlockSize> block{};
    if (!readAt(stream, plainBlockOffset, block.data(), plainBlockSize))
        return notFirmwareFile;
    const uint8_t* b = block.data();
    if (read16(b + 0) != 17 || read16(b + 2) != 10 || read32(b + 6) != 4096 || read16(b + 14) != 19 ||
        read16(b + 46) != 33)
        return notFirmwareFile;

    const char* expected = kind == 0 ? "K40" : kind == 1 ? "K70" : kind == 2 ? "KUSB" : nullptr;
    if (expected == nullptr)
        return notFirmwareFile;
    // The length must match first; the longest name, KUSB, then ends at 54, exactly the block's
    // end.
    const auto nameLength = read16(b + 48);
    if (nameLength != std::strlen(expected) ||
        std::strncmp(reinterpret_cast<const char*>(b + 50), expected, nameLength) != 0)
        return notFirmwareFile;

    // A plain image leaves the record's newVersion as it was.
    record.deviceType = kind;
    return plainFirmwareFile;
}
} // namespace

int checkFirmwareStream(juce::InputStream& stream, FWUpdateProcessRecord& record, int kind)
{
    if (!stream.setPosition(0) || stream.isExhausted() || stream.getTotalLength() < headerSize)
        return notFirmwareFile;

    Header first{};
    if (readAt(stream, 0, first.data(), headerSize) && isSectionHeader(first) && hasText(first, 18, "PRID"))
        return checkContainer(stream, first, record, kind);
    return checkPlain(stream, record, kind);
}

int checkFirmwareFile(const juce::File& file, FWUpdateProcessRecord& record, int kind)
{
    if (!file.existsAsFile())
        return notFirmwareFile;
    juce::FileInputStream stream(file);
    if (!stream.openedOk())
        return notFirmwareFile;
    return checkFirmwareStream(stream, record, kind);
}
