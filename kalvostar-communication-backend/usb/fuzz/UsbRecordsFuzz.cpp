// Fuzzes the parsers of the product family's USB records: whatever a unit
// answers, parsing must stay inside the 512 fetched bytes and fail only with
// the length errors.

#include "usb/UsbApi.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

using namespace norvik::kalvostar::usbApi;

namespace
{

template <typename Msg>
Msg fetched(const uint8_t* data, size_t size)
{
    Msg msg;
    std::memcpy(msg.wire.data(), data, std::min(size, msg.wire.size()));
    return msg;
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto value = fetched<get_msg_res_t>(data, size);
    try
    {
        value.deserialize();
        check(value.body.length >= 4 && value.body.length <= payloadSize);
        check(value.body.value.size() == value.body.length - 4u);
    }
    catch (const std::length_error&)
    {
    }

    auto setAnswer = fetched<set_msg_res_t>(data, size);
    setAnswer.deserialize();

    auto notification = fetched<notif_msg_req_t>(data, size);
    notification.deserialize();
    check(notification.body.length <= notificationPayloadCapacity);
    check(notification.body.length == 0 || notification.body.type == 5);

    // Requests built from the same bytes: a name up to the first zero, the rest as value.
    const auto* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t nameLength = zero != nullptr ? static_cast<size_t>(zero - data) : size;
    const std::string_view name(reinterpret_cast<const char*>(data), nameLength);
    const std::string_view rest(reinterpret_cast<const char*>(data) + nameLength, size - nameLength);

    get_msg_t get(name);
    get.serialize();
    check(get.size <= wireSize && get.body.length <= payloadSize);

    set_msg_t set(name, rest);
    set.serialize();
    check(set.size <= wireSize && set.body.length <= payloadSize);

    set_msg_binary_t binary(name, reinterpret_cast<const uint8_t*>(rest.data()), rest.size());
    binary.serialize();
    check(binary.size <= wireSize && binary.body.length <= payloadSize);
    return 0;
}
