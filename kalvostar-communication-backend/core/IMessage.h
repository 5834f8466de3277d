#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace norvik::kalvostar
{

// The view of one message that the session hands to a device for a single
// read or write. The caller keeps it alive for the call.
class IMessage
{
public:
    virtual ~IMessage() = default;

    virtual uint8_t getKind() const = 0;
    virtual bool isReadable() const = 0;
    virtual bool isWritable() const = 0;
    virtual uint8_t getFlag3() const = 0;
    virtual std::size_t getSize() const = 0;
    virtual const uint8_t* data() const = 0;
    virtual uint8_t* data() = 0;
    virtual void serialize() = 0;
    virtual void deserialize() = 0;
    // The message name; the viewed text is followed by a zero byte.
    virtual std::string_view getName() const = 0;
    // The type letter of the value: 'c' text, 'u' unsigned, 'i' signed, 'f' float.
    virtual char getTypeLetter() const { return 'c'; }
};

} // namespace norvik::kalvostar
