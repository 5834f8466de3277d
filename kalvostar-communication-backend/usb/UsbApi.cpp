/*
 * Translates between the family's records and their 512 wire bytes. A request takes its name and
 * data in the constructor, which fixes length and size, and serialize then lays the body out in
 * wire; an answer starts with the size to fetch, and deserialize parses wire once the bytes are
 * there. Field positions are shared: type at 0, length at 2, the rest from 4, except in the
 * made-up status record, whose type is a single byte.
 */
#include "usb/UsbApi.h"

#include "protocol/ValuePacking.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace norvik::kalvostar::usbApi
{

namespace
{

uint16_t read16(const uint8_t* p) { return fromLittleEndian<uint16_t>({p, 2}); }

uint32_t read32(const uint8_t* p) { return fromLittleEndian<uint32_t>({p, 4}); }

void write16(uint8_t* p, uint16_t v) { toLittleEndian(uint32_t{v}, {p, 2}); }

void write32(uint8_t* p, uint32_t v) { toLittleEndian(v, {p, 4}); }

// Name, zero byte, then as much of the data as the payload still holds.
template <typename Msg>
void fillSetRequest(Msg& msg, std::string_view name, const uint8_t* data, size_t count)
{
    // The zero byte has its place reserved, so the name is cut at 507 bytes and the data gets what
    // is left. The name "gain" leaves 508 - 1 - 4 = 503 bytes.
    const size_t nameBytes = std::min(name.size(), payloadSize - 1);
    const size_t dataBytes = std::min(count, payloadSize - 1 - nameBytes);
    auto& payload = msg.body.payload;
    std::memcpy(payload.data(), name.data(), nameBytes);
    payload[nameBytes] = 0;
    if (dataBytes > 0)
        std::memcpy(payload.data() + nameBytes + 1, data, dataBytes);
    msg.body.type = setRequest;
    msg.body.length = static_cast<uint16_t>(nameBytes + 1 + dataBytes);
    // Four header bytes and the zero byte make the 5: "gain" with 4 data bytes has length 9 and
    // size 13.
    msg.size = static_cast<uint16_t>(std::min(name.size() + count + 5, wireSize));
    msg.writable = 1;
}

template <typename Body>
void serializeRequest(const Body& body, std::array<uint8_t, wireSize>& wire)
{
    write16(wire.data(), body.type);
    write16(wire.data() + 2, body.length);
    std::memcpy(wire.data() + 4, body.payload.data(), payloadSize);
}

} // namespace

get_msg_t::get_msg_t(std::string_view name)
{
    // No zero byte follows the name here, so "gain" gives length 4 and size 8.
    const size_t nameBytes = std::min(name.size(), payloadSize);
    std::memcpy(body.payload.data(), name.data(), nameBytes);
    body.type = getRequest;
    body.length = static_cast<uint16_t>(nameBytes);
    size = static_cast<uint16_t>(std::min(name.size() + 4, wireSize));
    writable = 1;
}

void get_msg_t::serialize() { serializeRequest(body, wire); }

get_msg_res_t::get_msg_res_t() { size = static_cast<uint16_t>(wireSize); }

void get_msg_res_t::deserialize()
{
    body.type = read16(wire.data());
    body.length = read16(wire.data() + 2);
    if (body.length == 0)
        throw std::length_error("deserialze length = 0");
    if (body.length > payloadSize)
        throw std::length_error("deserialze fail on too long length");
    if (body.length < 4)
        throw std::length_error("deserialze fail on too short length");
    // The length counts the 4 status bytes, so the value is length - 4 bytes from offset 8; at the
    // limit of 508 its 504 bytes end exactly at 512.
    body.status = read32(wire.data() + 4);
    body.value.assign(reinterpret_cast<const char*>(wire.data() + 8), body.length - 4u);
}

set_msg_t::set_msg_t(std::string_view name, std::string_view value)
{
    fillSetRequest(*this, name, reinterpret_cast<const uint8_t*>(value.data()), value.size());
}

void set_msg_t::serialize() { serializeRequest(body, wire); }

set_msg_binary_t::set_msg_binary_t(std::string_view name, const uint8_t* data, size_t count)
{
    fillSetRequest(*this, name, data, count);
}

void set_msg_binary_t::serialize() { serializeRequest(body, wire); }

set_msg_res_t::set_msg_res_t() { size = 8; }

void set_msg_res_t::deserialize()
{
    body.type = read16(wire.data());
    body.length = read16(wire.data() + 2);
    body.status = read32(wire.data() + 4);
}

notif_msg_req_t::notif_msg_req_t()
{
    address = notificationAddress;
    size = static_cast<uint16_t>(wireSize);
}

void notif_msg_req_t::deserialize()
{
    body.type = read16(wire.data());
    const uint16_t length = read16(wire.data() + 2);
    // Cleared before the checks, so each early return below reports no notification even if the
    // object held one.
    body.length = 0;
    body.payload.fill(0);
    if (length <= 4)
        return;
    body.status = read32(wire.data() + 4);
    const size_t payloadLength = length - 4u;
    // A record that claims more payload than the fetched bytes hold is not a
    // notification: reading it would run past the record.
    if (body.type != notification || payloadLength > notificationPayloadCapacity)
        return;
    std::memcpy(body.payload.data(), wire.data() + 8, payloadLength);
    body.length = static_cast<uint16_t>(payloadLength);
}

notif_msg_send_t::notif_msg_send_t(uint32_t status)
{
    body.type = setRequest;
    body.status = status;
    size = 5;
    readable = 1;
    writable = 0;
}

// Status 9 becomes the five bytes 01 09 00 00 00.
void notif_msg_send_t::serialize()
{
    wire[0] = body.type;
    write32(wire.data() + 1, body.status);
}

} // namespace norvik::kalvostar::usbApi
