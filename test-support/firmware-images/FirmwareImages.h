#pragma once

// Builds firmware images of both forms for tests, benchmarks and the simulated
// units' update tests: a container (chain of 64-byte section headers) and a
// plain image (fixed block at offset 256).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace norvik::testing::firmware
{

struct Section
{
    uint16_t kind = 0;
    std::string productId;    // bytes 22.. ("k40", "k70", "kusb")
    std::string tag = "PRID"; // bytes 18..21
    uint8_t api[3] = {0, 0, 0};
    uint8_t release[2] = {0, 0};
    std::string data;
    // Written as the length field instead of data.size() when set.
    int64_t claimedLength = -1;
    uint32_t magic = 0x123aa321;
};

inline void put32(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline void put16(std::string& s, size_t at, uint16_t v)
{
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}

inline std::string sectionBytes(const Section& section)
{
    std::string header(64, '\0');
    put32(header, 0, section.magic);
    put16(header, 9, section.kind);
    header[12] = static_cast<char>(section.api[0]);
    header[13] = static_cast<char>(section.api[1]);
    header[14] = static_cast<char>(section.api[2]);
    header[15] = static_cast<char>(section.release[0]);
    header[16] = static_cast<char>(section.release[1]);
    std::memcpy(header.data() + 18, section.tag.data(), std::min<size_t>(section.tag.size(), 4));
    std::memcpy(header.data() + 22, section.productId.data(), std::min<size_t>(section.productId.size(), 4));
    put32(header, 56,
          section.claimedLength >= 0 ? static_cast<uint32_t>(section.claimedLength)
                                     : static_cast<uint32_t>(section.data.size()));
    return header + section.data;
}

inline std::string containerBytes(const std::vector<Section>& sections)
{
    std::string bytes;
    for (const auto& s : sections)
        bytes += sectionBytes(s);
    return bytes;
}

// A headphones container: a first header naming the product and the API
// version, a payload section, then the product section with the release.
inline std::string headphonesContainer(const std::string& productId, const uint8_t (&api)[3],
                                       const uint8_t (&release)[2], size_t payloadSize = 1000)
{
    Section first;
    first.kind = 0;
    first.productId = productId;
    std::memcpy(first.api, api, 3);
    first.data = std::string(16, 'h');
    Section payload;
    payload.kind = 7;
    payload.tag = "DATA";
    payload.data = std::string(payloadSize, '\x5A');
    Section product;
    product.kind = 1;
    product.productId = productId;
    std::memcpy(product.release, release, 2);
    return containerBytes({first, payload, product});
}

// A transmitter container: the first header carries everything.
inline std::string transmitterContainer(const uint8_t (&api)[3], const uint8_t (&release)[2], size_t payloadSize = 1000)
{
    Section first;
    first.kind = 0;
    first.productId = "kusb";
    std::memcpy(first.api, api, 3);
    std::memcpy(first.release, release, 2);
    first.data = std::string(payloadSize, '\x3C');
    return containerBytes({first});
}

// A plain image of `size` bytes (at least 310) naming `name` with length n.
inline std::string plainImage(const std::string& name, uint16_t n, size_t size = 4096)
{
    std::string bytes(std::max<size_t>(size, 310), '\x11');
    put16(bytes, 256, 17);
    put16(bytes, 258, 10);
    put32(bytes, 262, 4096);
    put16(bytes, 270, 19);
    put16(bytes, 302, 33);
    put16(bytes, 304, n);
    std::memset(bytes.data() + 306, 0, 4);
    std::memcpy(bytes.data() + 306, name.data(), std::min<size_t>(name.size(), 4));
    return bytes;
}

} // namespace norvik::testing::firmware
