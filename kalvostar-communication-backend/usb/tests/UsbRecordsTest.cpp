/*
 * Pins down the byte layout of the USB records without any driver. Requests are built, serialized
 * and compared as bytes, while answers and notifications start as raw bytes and are compared field
 * by field. The common frame is a two-byte type and a two-byte length, low byte first, followed by
 * the body, with 512 bytes as the limit for a whole record. Much of the code therefore tests
 * lengths at and around 508, the longest body that still fits.
 */
#include "usb/KalvostarMessage.h"
#include "usb/UsbApi.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace norvik::kalvostar;
using Bytes = std::vector<uint8_t>;

namespace
{

// Works on a copy, so a const message can be passed and stays unserialized. Only the first size
// bytes of the wire buffer belong to the record.
template <typename Msg>
Bytes sent(Msg msg)
{
    msg.serialize();
    return Bytes(msg.wire.begin(), msg.wire.begin() + msg.size);
}

// Bytes not given keep what a new message holds in its wire buffer. The input must not be longer
// than that buffer, and exceptions from deserialize() pass through to the caller.
template <typename Msg>
Msg fetched(const Bytes& bytes)
{
    Msg msg;
    std::copy(bytes.begin(), bytes.end(), msg.wire.begin());
    msg.deserialize();
    return msg;
}

} // namespace

TEST(UsbRecords, RequestsByteForByte)
{
    // A get request carries the bare name, so its length is 4 with no zero byte. A set request
    // needs one to part name and value: "mute", zero and one value byte make 6.
    const usbApi::get_msg_t get("gain");
    EXPECT_EQ(sent(get), (Bytes{0x03, 0x00, 0x04, 0x00, 'g', 'a', 'i', 'n'}));
    EXPECT_EQ(get.address, 0);
    EXPECT_EQ(get.readable, 1);
    EXPECT_EQ(get.writable, 1);

    const usbApi::set_msg_t set("mute", std::string(1, '\x01'));
    EXPECT_EQ(set.body.length, 6);
    EXPECT_EQ(sent(set), (Bytes{0x01, 0x00, 0x06, 0x00, 'm', 'u', 't', 'e', 0x00, 0x01}));

    const usbApi::notif_msg_send_t status(7);
    EXPECT_EQ(sent(status), (Bytes{0x01, 0x07, 0x00, 0x00, 0x00}));
    EXPECT_EQ(status.writable, 0);
}

TEST(UsbRecords, OversizedSetsAreCutToTheRecord)
{
    const Bytes data(1000, 0xAB);
    const usbApi::set_msg_binary_t binary("upload", data.data(), data.size());
    const auto bytes = sent(binary);
    // The 512 bytes hold 4 of header and 508 of body. The name "upload" and its zero byte take 7
    // of those, which leaves 501 of the 1000 data bytes.
    EXPECT_EQ(bytes.size(), 512u);
    EXPECT_EQ(binary.body.length, 508);
    EXPECT_EQ(bytes[4 + 6], 0x00); // the name's zero byte
    EXPECT_EQ(std::count(bytes.begin() + 11, bytes.end(), 0xAB), 501);

    // Name, zero byte and value would need 4 + 1 + 600 = 605 bytes, so the body is cut to 508.
    const usbApi::set_msg_t text("name", std::string(600, 'v'));
    EXPECT_EQ(text.size, 512);
    EXPECT_EQ(text.body.length, 508);

    // The uncut case: 1 + 1 + 10 gives a length of 12 and a size of 16.
    const usbApi::set_msg_binary_t exact("n", data.data(), 10);
    EXPECT_EQ(exact.size, 4 + exact.body.length);
}

TEST(UsbRecords, ValueAnswers)
{
    // The length counts the four status bytes too, so 6 leaves two bytes of value.
    const auto answer = fetched<usbApi::get_msg_res_t>({0x04, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x34, 0x38});
    EXPECT_EQ(answer.body.type, 4);
    EXPECT_EQ(answer.body.status, 0u);
    EXPECT_EQ(answer.body.value, "48");

    const auto withZeros =
        fetched<usbApi::get_msg_res_t>({0x04, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 'A', 0, 0, 'B'});
    // The explicit length 4 is needed because a plain literal would end at the first zero, while
    // the record keeps zeros inside a value.
    EXPECT_EQ(withZeros.body.value, std::string("A\0\0B", 4));

    const auto status = fetched<usbApi::get_msg_res_t>({0x06, 0x00, 0x04, 0x00, 0x0D, 0x00, 0x01, 0x00});
    EXPECT_EQ(status.body.type, 6);
    EXPECT_EQ(status.body.status, 0x0001000Du);
    EXPECT_TRUE(status.body.value.empty());

    struct Case
    {
        uint16_t length;
        const char* error;
    };
    // Accepted lengths run from 4, the status alone, to 508. So 3 and 509 are the nearest refused
    // values, and 0 has a message of its own.
    for (const auto& c : std::vector<Case>{{0, "deserialze length = 0"},
                                           {600, "deserialze fail on too long length"},
                                           {509, "deserialze fail on too long length"},
                                           {3, "deserialze fail on too short length"}})
    {
        // Splits the length low byte first: 600 is 0x0258 and becomes 0x58, 0x02.
        Bytes bytes{0x04, 0x00, static_cast<uint8_t>(c.length & 0xFF), static_cast<uint8_t>(c.length >> 8)};
        try
        {
            fetched<usbApi::get_msg_res_t>(bytes);
            ADD_FAILURE() << "length " << c.length << " accepted";
        }
        catch (const std::length_error& e)
        {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
    // The longest value the fetched record holds.
    Bytes longest(512, 'x');
    // The length bytes 0xFC, 0x01 give 508, and 508 minus the four status bytes leaves 504 of
    // value.
    longest[0] = 4, longest[1] = 0, longest[2] = 0xFC, longest[3] = 0x01,
    longest[4] = longest[5] = longest[6] = longest[7] = 0;
    EXPECT_EQ(fetched<usbApi::get_msg_res_t>(longest).body.value.size(), 504u);
}

TEST(UsbRecords, SetAnswersAreTakenAsTheyCome)
{
    // The stated length 6 does not fit the four status bytes that follow, yet it is kept unchecked
    // and the size stays 8.
    const auto answer = fetched<usbApi::set_msg_res_t>({0x02, 0x00, 0x06, 0x00, 0x09, 0x00, 0x00, 0x00});
    EXPECT_EQ(answer.body.type, 2);
    EXPECT_EQ(answer.body.length, 6);
    EXPECT_EQ(answer.body.status, 9u);
    EXPECT_EQ(answer.size, 8);
}

TEST(UsbRecords, NotificationRecords)
{
    struct Case
    {
        const char* what;
        Bytes record;
        uint16_t payloadLength;
    };
    Bytes fullRecord(512, 0x5A);
    fullRecord[0] = 5, fullRecord[1] = 0;
    // Copies the full record and changes only its length, so these cases differ in nothing else.
    const auto withLength = [&](uint16_t length)
    {
        Bytes r = fullRecord;
        r[2] = static_cast<uint8_t>(length & 0xFF);
        r[3] = static_cast<uint8_t>(length >> 8);
        return r;
    };
    // A notification needs type 5 and a length from 5 to 508. The payload is the length less 4, so
    // 9 gives 5 and 508 gives 504.
    const std::vector<Case> cases{
        {"five payload bytes", {0x05, 0x00, 0x09, 0x00, 0, 0, 0, 0, 1, 2, 3, 4, 5}, 5},
        {"type 6 is none", {0x06, 0x00, 0x09, 0x00, 0, 0, 0, 0, 1, 2, 3, 4, 5}, 0},
        {"length 4 is none", {0x05, 0x00, 0x04, 0x00, 0, 0, 0, 0}, 0},
        {"empty record is none", {}, 0},
        {"as much as the record holds", withLength(508), 504},
        // Claims bytes beyond the 512 fetched: not read, not a notification.
        {"longer than the record", withLength(512), 0},
        {"far too long", withLength(600), 0},
    };
    for (const auto& c : cases)
    {
        // Unlike a value answer, a bad length throws nothing here; the record just comes out with
        // payload length 0.
        const auto n = fetched<usbApi::notif_msg_req_t>(c.record);
        EXPECT_EQ(n.body.length, c.payloadLength) << c.what;
        EXPECT_EQ(n.address, 1);
    }
    const auto five = fetched<usbApi::notif_msg_req_t>({0x05, 0x00, 0x09, 0x00, 0, 0, 0, 0, 1, 2, 3, 4, 5});
    // Looks one byte past the payload to check that the rest of the buffer is zero.
    EXPECT_EQ(Bytes(five.body.payload.begin(), five.body.payload.begin() + 6), (Bytes{1, 2, 3, 4, 5, 0}));
}

TEST(UsbRecords, MessageAdapterAnswersFromTheStruct)
{
    // The braces matter: with round brackets this line would declare a function.
    KalvostarMessage message{usbApi::notif_msg_req_t()};
    EXPECT_EQ(message.getAddress(), 1);
    EXPECT_TRUE(message.isReadable());
    EXPECT_FALSE(message.isWritable());
    EXPECT_EQ(message.getApiVersion(), 0);
    EXPECT_EQ(message.getSize(), 512);
    // The adapter hands out the buffer of the record it holds, so the pointer is good only as long
    // as the adapter is.
    EXPECT_EQ(message.data(), message.message().wire.data());
}
