#pragma once

#include <cstdint>

namespace NVK
{

// One device message as the device layer sees it. Deliberately without a
// virtual destructor: messages live on the stack of whoever exchanges them.
class IMessage
{
public:
    virtual uint8_t getAddress() = 0;
    virtual bool isReadable() = 0;
    virtual bool isWritable() = 0;
    virtual uint8_t getApiVersion() = 0;
    virtual uint16_t getSize() = 0;
    virtual const uint8_t* data() const = 0;
    virtual uint8_t* data() = 0;
    virtual void serialize() = 0;
    virtual void deserialize() = 0;

protected:
    ~IMessage() = default;
};

} // namespace NVK
