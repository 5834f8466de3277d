#pragma once

// The product family's USB records: requests written to the unit and answers
// and notifications fetched from it, each one audio-class memory request.
// Multi-byte fields are little-endian on the wire.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace norvik::kalvostar::usbApi
{

inline constexpr size_t wireSize = 512;
inline constexpr size_t payloadSize = 508;
// What of a fetched notification's payload the 512 fetched bytes can hold.
inline constexpr size_t notificationPayloadCapacity = wireSize - 8;
inline constexpr uint8_t requestAddress = 0;
inline constexpr uint8_t notificationAddress = 1;
// The records travel as audio-class memory requests to this entity.
inline constexpr uint32_t memoryEntity = 0x33;
inline constexpr uint8_t uac2MemoryRequest = 3;

enum RecordType : uint16_t
{
    setRequest = 1, // also the made-up status notification
    setAnswer = 2,
    getRequest = 3,
    valueAnswer = 4,
    notification = 5,
    statusAnswer = 6,
};

inline constexpr uint32_t statusOk = 0;
inline constexpr uint32_t statusBusy = 2;
inline constexpr uint32_t statusDspError = 13;

struct get_req_t
{
    uint16_t type = getRequest;
    uint16_t length = 0;
    std::array<uint8_t, payloadSize> payload{};
};

struct set_req_t
{
    uint16_t type = setRequest;
    uint16_t length = 0;
    std::array<uint8_t, payloadSize> payload{};
};

struct get_res_t
{
    uint16_t type = 0;
    uint16_t length = 0;
    uint32_t status = 0;
    std::string value; // keeps zero bytes
};

struct set_res_t
{
    uint16_t type = 0;
    uint16_t length = 0;
    uint32_t status = 0;
};

struct gatt_notif_req_t
{
    uint16_t type = 0;
    uint16_t length = 0; // payload length after deserialize; 0: no notification
    uint32_t status = 0;
    std::array<uint8_t, payloadSize> payload{};
};

struct gatt_notif_send_t
{
    uint8_t type = setRequest;
    uint32_t status = 0;
};

template <typename T>
struct kalvostar_msg_t
{
    T body{};
    uint8_t address = requestAddress;
    uint8_t readable = 1;
    uint8_t writable = 0;
    uint8_t apiVersion = 0;
    uint16_t size = 0;
    std::array<uint8_t, wireSize> wire{};

    virtual void serialize() {}
    virtual void deserialize() {}
    virtual ~kalvostar_msg_t() = default;
};

struct get_msg_t : kalvostar_msg_t<get_req_t>
{
    explicit get_msg_t(std::string_view name);
    void serialize() override;
};

struct get_msg_res_t : kalvostar_msg_t<get_res_t>
{
    get_msg_res_t();
    // Throws std::length_error for a length of 0, 1 to 3, or above 508.
    void deserialize() override;
};

struct set_msg_t : kalvostar_msg_t<set_req_t>
{
    // The value is cut to what the payload leaves after the name and its zero byte.
    set_msg_t(std::string_view name, std::string_view value);
    void serialize() override;
};

struct set_msg_binary_t : kalvostar_msg_t<set_req_t>
{
    set_msg_binary_t(std::string_view name, const uint8_t* data, size_t count);
    void serialize() override;
};

struct set_msg_res_t : kalvostar_msg_t<set_res_t>
{
    set_msg_res_t();
    void deserialize() override;
};

struct notif_msg_req_t : kalvostar_msg_t<gatt_notif_req_t>
{
    notif_msg_req_t();
    void deserialize() override;
};

struct notif_msg_send_t : kalvostar_msg_t<gatt_notif_send_t>
{
    explicit notif_msg_send_t(uint32_t status);
    void serialize() override;
};

} // namespace norvik::kalvostar::usbApi
