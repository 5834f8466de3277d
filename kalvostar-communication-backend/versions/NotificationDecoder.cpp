/*
 * Splits one raw notification into calls on two receivers: transfer progress goes to the owner,
 * while events, values, status records, logs and battery or RSSI readings go to the listener.
 * decodeGuarded builds a short-lived Decoding around the group and the borrowed pointers, and
 * decode picks headphone or transmitter rules by group. Byte 0 then selects the form, and for DSP
 * reports and transfers byte 1 selects the sub-form. A batch sends its records back through decode
 * one level deeper, so nested records obey the same rules. Bytes that match no form are dropped
 * without a call.
 */
#include "versions/NotificationDecoder.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/ValuePacking.h"
#include "versions/TextNumbers.h"

namespace norvik::kalvostar::versions
{
namespace
{

// A batch may hold batches; beyond this depth a nested batch is ignored, so
// crafted input cannot exhaust the notification thread's stack.
constexpr int maxBatchDepth = 32;

// Byte 0 of a notification: its form.
namespace kind
{
constexpr uint8_t deviceEvent = 0;
constexpr uint8_t dspReport = 2;
constexpr uint8_t transfer = 4;
constexpr uint8_t batch = 5;
constexpr uint8_t keyValue = 6;
constexpr uint8_t statusText = 's';
} // namespace kind

// Byte 1 of a DSP report.
namespace dspKind
{
constexpr uint8_t pathKeyValue = 0;
constexpr uint8_t statusRecord = 1;
constexpr uint8_t log = 5;
constexpr uint8_t meters = 6;
} // namespace dspKind

// Byte 1 of a transfer record.
constexpr uint8_t transferStart = '3';
constexpr uint8_t transferData = 'D';

// Where the parts of a notification begin.
constexpr std::size_t kindText = 1;         // the text after the kind byte
constexpr std::size_t dspContent = 2;       // after the kind and sub-kind bytes
constexpr std::size_t transferNumber = 2;   // 24-bit big-endian, bytes 2 to 4
constexpr std::size_t transferPayload = 5;  // name or data bytes
// Fits a text that starts with gap_file_upl at dspContent: 2 + 12 letters leaves one separator at
// byte 14 and puts the result at byte 15.
constexpr std::size_t uploadEndResult = 15; // "0" when the upload succeeded
constexpr std::size_t deviceEventLength = 5;
// Five leading bytes plus at least one payload byte, so length - transferPayload is at least 1 and
// cannot wrap.
constexpr std::size_t minTransferLength = 6;
// 2 leading bytes plus 15 words of 2 bytes.
constexpr std::size_t statusRecordLength = 32;
constexpr std::size_t meterRecordLength = 8;

// Works by exclusion: a group added to Decoder counts as headphones unless it is also listed here.
bool isHeadphones(Decoder group) { return group != Decoder::T095 && group != Decoder::T1111; }

// Groups are listed by name, not compared by order, so a newer group must be added here and in
// fromVersion1014, or its logs, meter records and upload results are dropped.
bool fromVersion106(Decoder group)
{
    return group == Decoder::H106 || group == Decoder::H1014 || group == Decoder::H11;
}

bool fromVersion1014(Decoder group) { return group == Decoder::H1014 || group == Decoder::H11; }

class Decoding
{
public:
    // The cast gives null when the owner is null or is no IKalvostarDevice. Listener calls still
    // go out then, with a null device.
    Decoding(Decoder decoderGroup, IDownloadUploadEventListener* deviceOwner,
             IKalvostarDeviceNotificationsListener* notificationsListener)
        : group(decoderGroup), owner(deviceOwner), device(dynamic_cast<IKalvostarDevice*>(deviceOwner)),
          listener(notificationsListener)
    {
    }

    void decode(const uint8_t* data, std::size_t length, int depth)
    {
        // The handlers read data[0] without a test of their own, so empty input has to stop here.
        if (length == 0)
            return;
        if (isHeadphones(group))
            decodeHeadphones(data, length, depth);
        else
            decodeTransmitter(data, length, depth);
    }

private:
    static std::string_view textFrom(const uint8_t* data, std::size_t length, std::size_t offset)
    {
        // The test keeps length - offset from wrapping. The view points into the notification and
        // runs to its last byte, so text handed to the listener is first copied into a
        // std::string.
        return offset < length ? std::string_view(reinterpret_cast<const char*>(data) + offset, length - offset)
                               : std::string_view();
    }

    void decodeHeadphones(const uint8_t* data, std::size_t length, int depth)
    {
        if (data[0] == kind::deviceEvent)
        {
            if (length == deviceEventLength && listener != nullptr)
            {
                // The array lives on this stack frame, so its pointer is valid only during the
                // call. Bytes 3 and 4 count towards the length but are not passed on.
                const int event[2] = {data[1], data[2]};
                listener->deviceEventReceived(device, event);
            }
            return;
        }
        switch (data[0])
        {
        case kind::keyValue:
            keyValue(textFrom(data, length, kindText));
            break;
        case kind::dspReport:
            if (length >= dspContent)
                dspReport(data, length);
            break;
        case kind::statusText:
            statusText(textFrom(data, length, kindText));
            break;
        case kind::transfer:
            if (length >= minTransferLength)
                transfer(data, length);
            break;
        case kind::batch:
            batch(data, length, depth);
            break;
        default:
            // 1 (a 5-byte record the units send apart), 3, "l" and anything unknown.
            break;
        }
    }

    // Transmitters send no events, DSP reports or transfers through here, and key=value text is
    // accepted for T1111 alone.
    void decodeTransmitter(const uint8_t* data, std::size_t length, int depth)
    {
        if (data[0] == kind::statusText)
            statusText(textFrom(data, length, kindText));
        else if (data[0] == kind::batch)
            batch(data, length, depth);
        else if (data[0] == kind::keyValue && group == Decoder::T1111)
            keyValue(textFrom(data, length, kindText));
    }

    void keyValue(std::string_view text)
    {
        // The first '=' splits, so a value may itself contain '='; text without one is dropped.
        const auto equals = text.find('=');
        if (equals == std::string_view::npos || listener == nullptr)
            return;
        listener->parameterChanged(device, std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }

    // The order of the tests matters: from H1014 on, a sub-kind not claimed by an earlier branch
    // is tried as an upload result, while older groups ignore it.
    void dspReport(const uint8_t* data, std::size_t length)
    {
        const uint8_t subType = data[1];
        if (subType == dspKind::pathKeyValue)
            pathKeyValue(textFrom(data, length, dspContent));
        else if (subType == dspKind::statusRecord)
            statusRecord(data, length);
        else if (subType == dspKind::log && fromVersion106(group))
        {
            if (listener != nullptr)
                listener->gapLogReceived(device, std::string(textFrom(data, length, dspContent)));
        }
        else if (subType == dspKind::meters && fromVersion1014(group))
            meterRecord(data, length);
        else if (fromVersion1014(group))
            uploadEnd(data, length);
    }

    void pathKeyValue(std::string_view text)
    {
        // The key starts at the first slash and keeps it, which matches names such as "/gap/mix".
        // "x/gap/mix=5" gives key "/gap/mix" and value "5"; whatever precedes the slash is lost.
        // An '=' before the slash is refused, as equals - slash would wrap.
        const auto slash = text.find('/');
        const auto equals = text.find('=');
        if (slash == std::string_view::npos || equals == std::string_view::npos || equals < slash ||
            listener == nullptr)
            return;
        listener->parameterChanged(device, std::string(text.substr(slash, equals - slash)),
                                   std::string(text.substr(equals + 1)));
    }

    void statusRecord(const uint8_t* data, std::size_t length)
    {
        std::size_t words = 15;
        if (group == Decoder::H094)
            words = 12;
        else if (group == Decoder::H096)
            words = 14;
        else if (length != statusRecordLength)
            words = 0; // from 1.0.6 only the exact record counts; anything else reports zeros

        // The older units' records are read without a length test; words past
        // the notification's end read as 0.
        uint16_t word[15] = {};
        // The test is on the second byte of each word, so half a word at the end is not read.
        // Words beyond the group's count keep their 0, for instance 12 to 14 for H094.
        for (std::size_t i = 0; i < words && dspContent + 2 * i + 1 < length; ++i)
            word[i] = fromLittleEndian<uint16_t>(std::span(data + dspContent + 2 * i, 2));

        // Levels are signed hundredths: bytes 48 F4 make 0xF448, which is -3000 as int16_t and
        // gives -30.0. The flag words skip this scaling.
        const auto level = [&](int i) { return static_cast<float>(static_cast<int16_t>(word[i])) * 0.01f; };
        DeviceStatusRecord record;
        record.inputLevelLeft = level(0);
        record.inputLevelRight = level(1);
        record.outputLevelLeft = level(2);
        record.outputLevelRight = level(3);
        record.extra4 = level(4);
        record.extra5 = level(5);
        record.outputMark = level(6);
        record.outputFlagLeft = word[7];
        record.outputFlagRight = word[8];
        record.extra9 = level(9);
        record.extra10 = level(10);
        record.extra11 = level(11);
        record.inputFlagLeft = word[12];
        record.inputFlagRight = word[13];
        record.extra14 = level(14);
        if (listener != nullptr)
            listener->statusReceived(device, record);
    }

    void meterRecord(const uint8_t* data, std::size_t length)
    {
        // Input span C; output span S and offset O, by API version.
        const float c = group == Decoder::H1014 ? 60.0f : 70.0f;
        const float s = group == Decoder::H1014 ? 80.0f : 90.0f;
        const float o = group == Decoder::H1014 ? 40.0f : 30.0f;
        // A record of another length is still reported, from six zero bytes: inputs then read -c,
        // outputs read o, and the flags are 0.
        uint8_t b[6] = {};
        if (length == meterRecordLength)
            for (std::size_t i = 0; i < std::size(b); ++i)
                b[i] = data[dspContent + i];
        // Byte 0 maps to -c and 255 to 0, while outputs run from o to o + s: 40 to 120 for H1014,
        // otherwise 30 to 120.
        const auto input = [&](uint8_t v) { return static_cast<float>(v) / 255.0f * c - c; };
        const auto output = [&](uint8_t v) { return static_cast<float>(v) / 255.0f * s + o; };

        DeviceStatusRecord record;
        const uint8_t flags = b[0];
        record.inputLevelLeft = input(b[1]);
        record.inputLevelRight = input(b[2]);
        record.outputLevelLeft = output(b[3]);
        record.outputLevelRight = output(b[4]);
        record.outputMark = output(b[5]);
        // Bit 4 sets both output flags, while the inputs have bits 0 and 1 to themselves. Flags
        // 0x12 give output 1 and 1, input left 0 and right 1.
        record.outputFlagLeft = (flags >> 4) & 1;
        record.outputFlagRight = (flags >> 4) & 1;
        record.inputFlagLeft = flags & 1;
        record.inputFlagRight = (flags >> 1) & 1;
        if (listener != nullptr)
            listener->statusReceived(device, record);
    }

    void uploadEnd(const uint8_t* data, std::size_t length)
    {
        constexpr std::string_view word = "gap_file_upl";
        const auto text = textFrom(data, length, dspContent);
        if (text.size() >= word.size() && text.find(word) != std::string_view::npos && length > uploadEndResult &&
            data[uploadEndResult] == '0' && listener != nullptr)
            listener->gapFileUploadFinished(device);
    }

    void statusText(std::string_view text)
    {
        // These three messages must equal the whole text and serve both unit types; the later ones
        // are found anywhere in the text and are for headphones only.
        if (text == "download_success")
        {
            if (owner != nullptr)
                owner->downloadFinished();
            return;
        }
        if (text == "upload_success")
        {
            if (owner != nullptr)
            {
                // The last tick goes out before the finish, so the owner sees progress complete
                // while the upload is still open.
                owner->uploadTick();
                owner->uploadFinished();
            }
            return;
        }
        if (text == "upload_tick")
        {
            if (owner != nullptr)
                owner->uploadTick();
            return;
        }
        if (!isHeadphones(group))
            return;

        // A text that contains the word is at least as long as it, so the substr below cannot
        // throw.
        constexpr std::string_view rssiWord = "status_uwb_rssi";
        const auto contains = [&](std::string_view word) { return text.find(word) != std::string_view::npos; };
        // Tested first, so such a text is dropped even if it also holds one of the words below.
        if (contains("upload_next_seq"))
            return;
        if (contains("status_batt"))
            battery(text);
        else if (contains(rssiWord))
        {
            // The number follows the word's length from the start of the text, wherever the word was found.
            if (listener != nullptr)
                listener->uwbRssiReceived(device, atoiText(text.substr(rssiWord.size())));
        }
        else if (fromVersion1014(group))
            stateText(text);
    }

    // Splits at single spaces, so two spaces in a row yield an empty token and shift the later
    // positions. "status_batt 80 a 1 b 0 c 1" reports 80, true, false, true.
    void battery(std::string_view text)
    {
        std::vector<std::string_view> tokens;
        std::size_t start = 0;
        for (;;)
        {
            const auto space = text.find(' ', start);
            tokens.push_back(
                text.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start));
            if (space == std::string_view::npos)
                break;
            start = space + 1;
        }
        if (tokens.size() < 7 || listener == nullptr)
            return;
        // Seven tokens are enough to report; token 7 is then absent and its flag reads false.
        const auto flag = [&](std::size_t i) { return i < tokens.size() && atoiText(tokens[i]) != 0; };
        listener->batteryStatusReceived(device, atoiText(tokens[1]), flag(3), flag(5), flag(7));
    }

    void stateText(std::string_view text)
    {
        // Pairs the word a unit sends with the key the listener gets; the keys are spelled like
        // the names in the headphones' id table.
        struct StateWord
        {
            std::string_view word;
            const char* key;
        };
        static constexpr StateWord words[] = {
            {"status_uwb_conn", "status_uwb_conn"},
            {"status_mode_remote", "mode_remote"},
            {"status_bt_discover", "bt_discover"},
            {"status_bt_conn", "status_bt_conn"},
        };
        // The first word found wins and ends the search. "status_mode_remote 1" is reported as
        // mode_remote with the value "1".
        for (const auto& w : words)
        {
            if (text.find(w.word) == std::string_view::npos)
                continue;
            // The value is only right when the text begins with the word.
            if (listener != nullptr)
                listener->parameterChanged(device, w.key, std::string(trimBlanks(text.substr(w.word.size()))));
            return;
        }
    }

    void transfer(const uint8_t* data, std::size_t length)
    {
        const uint8_t* n = data + transferNumber;
        // The casts widen each byte before shifting. Bytes 01 02 03 give 66051.
        const uint32_t number = (uint32_t(n[0]) << 16) | (uint32_t(n[1]) << 8) | uint32_t(n[2]);
        if (owner == nullptr)
            return;
        // The start record passes its payload as a name. A data record passes a pointer into the
        // notification itself, so the chunk is not copied here.
        if (data[1] == transferStart)
            owner->downloadStarted(std::string(textFrom(data, length, transferPayload)), number);
        else if (data[1] == transferData)
            owner->downloadChunkReceived(number, data + transferPayload,
                                         static_cast<uint32_t>(length - transferPayload));
    }

    void batch(const uint8_t* data, std::size_t length, int depth)
    {
        // The outermost notification has depth 0, so batches at depths 0 to 31 are unpacked. Other
        // records inside the last of them are still decoded.
        if (depth >= maxBatchDepth)
            return;
        std::size_t position = 1;
        while (position < length)
        {
            // The size byte holds the record's length minus one, so a record has 1 to 256 bytes
            // and the loop always advances. In 5, 1, 's', 'x' the size 1 means two bytes: 1 + 2 <
            // 4 passes, decode gets 's', 'x', and position becomes 4.
            const std::size_t recordLength = std::size_t(data[position]) + 1;
            // position + recordLength is the index of the record's last byte. A record that
            // overruns ends the batch, but those before it have already been delivered.
            if (position + recordLength >= length)
                return;
            decode(data + position + 1, recordLength, depth + 1);
            position += recordLength + 1;
        }
    }

    Decoder group;
    IDownloadUploadEventListener* owner;
    IKalvostarDevice* device;
    IKalvostarDeviceNotificationsListener* listener;
};

} // namespace

void decodeGuarded(Decoder group, IDownloadUploadEventListener* owner, const uint8_t* data, std::size_t length,
                   IKalvostarDeviceNotificationsListener* listener) noexcept
{
    if (data == nullptr)
        return;
    try
    {
        // An exception from a nested record unwinds the entire batch: calls already made stand,
        // and the records after it are lost.
        Decoding(group, owner, listener).decode(data, length, 0);
    }
    catch (const std::exception& error)
    {
        juce::Logger::writeToLog("Notification dropped: " + juce::String(error.what()));
    }
    catch (...)
    {
        juce::Logger::writeToLog("Notification dropped: unknown error");
    }
}

} // namespace norvik::kalvostar::versions
