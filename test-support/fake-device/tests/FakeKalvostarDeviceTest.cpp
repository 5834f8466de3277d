/*
 * Exercises the fake device from both sides: reads that take scripted, injected or stored answers,
 * and writes that succeed or fail. The read test sends one message through a fixed buffer and
 * checks at the end that the transcript kept every exchange, failed ones included. The last test
 * covers the hex helpers the others rely on.
 */
#include "fake-device/FakeKalvostarDevice.h"
#include "protocol/SessionAPI.h"

#include <gtest/gtest.h>

using namespace norvik::testing;
using norvik::kalvostar::PackedStructView;
using norvik::kalvostar::ReturnValue;
using norvik::kalvostar::SessionAPI;
using Op = FakeKalvostarDevice::Op;

namespace
{
// Eight bytes long, so shorter texts show the zero padding: "stored" has six letters and leaves
// two zero bytes.
constexpr PackedStructView name8{"name", {0, 1, 1, 0, 1, 1, 0, 0}, "c", 8, "text"};

ReturnValue readInto(FakeKalvostarDevice& device, std::vector<uint8_t>& bytes)
{
    // The message works on the caller's buffer, so whatever the device writes, or leaves alone, is
    // visible there afterwards.
    SessionAPI::Impl::Message message(&name8, &bytes);
    return device.readMessage(message);
}
} // namespace

TEST(FakeKalvostarDevice, ScriptedReadsThenInjectedResultsThenTheStore)
{
    FakeKalvostarDevice device;
    device.store("name", std::string_view("stored"));
    device.scriptReads("name", {FakeKalvostarDevice::Answer::fail(ReturnValue::UsbReadTimeout),
                                FakeKalvostarDevice::Answer::ok(textBytes("first"))});

    // 0xee occurs in none of the answers or the padding, so a failed read that cleared the buffer
    // would show.
    std::vector<uint8_t> bytes(8, 0xee);
    EXPECT_EQ(readInto(device, bytes), ReturnValue::UsbReadTimeout);
    EXPECT_EQ(bytes, std::vector<uint8_t>(8, 0xee)) << "a failed read leaves the buffer alone";
    EXPECT_EQ(readInto(device, bytes), ReturnValue::Ok);
    EXPECT_EQ(toText(bytes), "first");

    // The empty name covers this message too, and the result holds until Ok clears it.
    device.setResult(Op::Read, "", ReturnValue::BleNotConnected);
    EXPECT_EQ(readInto(device, bytes), ReturnValue::BleNotConnected);
    device.setResult(Op::Read, "", ReturnValue::Ok);
    EXPECT_EQ(readInto(device, bytes), ReturnValue::Ok);
    EXPECT_EQ(bytes, hexBytes("73 74 6f 72 65 64 00 00")) << "padded to the message size";

    EXPECT_EQ(device.transcriptLines(), (std::vector<std::string>{"read name", "read name 66 69 72 73 74 00 00 00",
                                                                  "read name", "read name 73 74 6f 72 65 64 00 00"}));
}

TEST(FakeKalvostarDevice, WritesAreStoredUnlessFailed)
{
    FakeKalvostarDevice device;
    device.failNext(Op::Set, "mode", ReturnValue::UsbWriteError);
    EXPECT_EQ(device.setValue("mode", "a"), ReturnValue::UsbWriteError);
    EXPECT_FALSE(device.hasStored("mode"));
    EXPECT_EQ(device.setValue("mode", "b"), ReturnValue::Ok);
    EXPECT_EQ(device.setValueBinary("blob", {1, 2}), ReturnValue::Ok);

    std::string value;
    EXPECT_EQ(device.getValue("mode", value), ReturnValue::Ok);
    EXPECT_EQ(value, "b");
    EXPECT_EQ(device.stored("blob"), hexBytes("01 02"));
    // The failed write is in the transcript with its bytes, though nothing was stored.
    EXPECT_EQ(device.transcript().front(), (FakeKalvostarDevice::Call{Op::Set, "mode", textBytes("a")}));
    EXPECT_EQ(device.namesOf(Op::Set), (std::vector<std::string>{"mode", "mode"}));
}

TEST(FakeKalvostarDevice, HexTextIsChecked)
{
    EXPECT_EQ(hexBytes("0a FF 10"), (Bytes{0x0a, 0xff, 0x10}));
    EXPECT_EQ(toHex({0x0a, 0xff}), "0a ff");
    EXPECT_THROW(hexBytes("0g"), std::invalid_argument);
    // Three digits leave half a byte over.
    EXPECT_THROW(hexBytes("012"), std::invalid_argument);
}
