/*
 * Adapts a record type to the message interface by forwarding each call to the record it holds, so
 * one template serves requests, answers and notifications.
 */
#pragma once

#include "nvk/IMessage.h"

#include <utility>

namespace norvik::kalvostar
{

// Lets the generic device object exchange one of the family's records.
template <typename Msg>
class KalvostarMessage final : public NVK::IMessage
{
public:
    explicit KalvostarMessage(Msg m) : msg(std::move(m)) {}

    uint8_t getAddress() override { return msg.address; }
    bool isReadable() override { return msg.readable != 0; }
    bool isWritable() override { return msg.writable != 0; }
    uint8_t getApiVersion() override { return msg.apiVersion; }
    uint16_t getSize() override { return msg.size; }
    // Both overloads expose the record's wire buffer, which matches its fields only after
    // serialize() or deserialize().
    const uint8_t* data() const override { return msg.wire.data(); }
    uint8_t* data() override { return msg.wire.data(); }
    void serialize() override { msg.serialize(); }
    void deserialize() override { msg.deserialize(); }

    // The reference is valid only while this wrapper lives.
    Msg& message() { return msg; }

private:
    Msg msg;
};

} // namespace norvik::kalvostar
