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

bool isHeadphones(Decoder group) { return group != Decoder::T095 && group != Decoder::T1111; }

bool fromVersion106(Decoder group)
{
    return group == Decoder::H106 || group == Decoder::H1014 || group == Decoder::H11;
}

bool fromVersion1014(Decoder group) { return group == Decoder::H1014 || group == Decoder::H11; }

class Decoding
{
public:
    Decoding(Decoder group, IDownloadUploadEventListener* owner, IKalvostarDeviceNotificationsListener* listener)
        : group(group), owner(owner), device(dynamic_cast<IKalvostarDevice*>(owner)), listener(listener)
    {
    }

    void decode(const uint8_t* data, std::size_t length, int depth)
    {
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
        return offset < length ? std::string_view(reinterpret_cast<const char*>(data) + offset, length - offset)
                               : std::string_view();
    }

    void decodeHeadphones(const uint8_t* data, std::size_t length, int depth)
    {
        if (data[0] == 0)
        {
            if (length == 5 && listener != nullptr)
            {
                const int event[2] = {data[1], data[2]};
                listener->deviceEventReceived(device, event);
            }
            return;
        }
        switch (data[0])
        {
        case 6:
            keyValue(textFrom(data, length, 1));
            break;
        case 2:
            if (length >= 2)
                dspReport(data, length);
            break;
        case 's':
            statusText(textFrom(data, length, 1));
            break;
        case 4:
            if (length >= 6)
                transfer(data, length);
            break;
        case 5:
            batch(data, length, depth);
            break;
        default:
            // 1 (a 5-byte record the units send apart), 3, "l" and anything unknown.
            break;
        }
    }

    void decodeTransmitter(const uint8_t* data, std::size_t length, int depth)
    {
        if (data[0] == 's')
            statusText(textFrom(data, length, 1));
        else if (data[0] == 5)
            batch(data, length, depth);
        else if (data[0] == 6 && group == Decoder::T1111)
            keyValue(textFrom(data, length, 1));
    }

    void keyValue(std::string_view text)
    {
        const auto equals = text.find('=');
        if (equals == std::string_view::npos || listener == nullptr)
            return;
        listener->parameterChanged(device, std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }

    void dspReport(const uint8_t* data, std::size_t length)
    {
        const uint8_t subType = data[1];
        if (subType == 0)
            pathKeyValue(textFrom(data, length, 2));
        else if (subType == 1)
            statusRecord(data, length);
        else if (subType == 5 && fromVersion106(group))
        {
            if (listener != nullptr)
                listener->gapLogReceived(device, std::string(textFrom(data, length, 2)));
        }
        else if (subType == 6 && fromVersion1014(group))
            meterRecord(data, length);
        else if (fromVersion1014(group))
            uploadEnd(data, length);
    }

    void pathKeyValue(std::string_view text)
    {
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
        else if (length != 32)
            words = 0; // from 1.0.6 only the exact record counts; anything else reports zeros

        // The older units' records are read without a length test; words past
        // the notification's end read as 0.
        uint16_t word[15] = {};
        for (std::size_t i = 0; i < words && 2 + 2 * i + 1 < length; ++i)
            word[i] = fromLittleEndian<uint16_t>(std::span(data + 2 + 2 * i, 2));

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
        uint8_t b[6] = {};
        if (length == 8)
            for (int i = 0; i < 6; ++i)
                b[i] = data[2 + i];
        const auto input = [&](uint8_t v) { return static_cast<float>(v) / 255.0f * c - c; };
        const auto output = [&](uint8_t v) { return static_cast<float>(v) / 255.0f * s + o; };

        DeviceStatusRecord record;
        const uint8_t flags = b[0];
        record.inputLevelLeft = input(b[1]);
        record.inputLevelRight = input(b[2]);
        record.outputLevelLeft = output(b[3]);
        record.outputLevelRight = output(b[4]);
        record.outputMark = output(b[5]);
        record.outputFlagLeft = (flags >> 4) & 1;
        record.outputFlagRight = (flags >> 4) & 1;
        record.inputFlagLeft = flags & 1;
        record.inputFlagRight = (flags >> 1) & 1;
        if (listener != nullptr)
            listener->statusReceived(device, record);
    }

    void uploadEnd(const uint8_t* data, std::size_t length)
    {
        const auto text = textFrom(data, length, 2);
        if (text.size() >= 12 && text.find("gap_file_upl") != std::string_view::npos && length > 15 &&
            data[15] == '0' && listener != nullptr)
            listener->gapFileUploadFinished(device);
    }

    void statusText(std::string_view text)
    {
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

        const auto contains = [&](std::string_view word) { return text.find(word) != std::string_view::npos; };
        if (contains("upload_next_seq"))
            return;
        if (contains("status_batt"))
            battery(text);
        else if (contains("status_uwb_rssi"))
        {
            if (listener != nullptr)
                listener->uwbRssiReceived(device, atoiText(text.substr(15)));
        }
        else if (fromVersion1014(group))
            stateText(text);
    }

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
        const auto flag = [&](std::size_t i) { return i < tokens.size() && atoiText(tokens[i]) != 0; };
        listener->batteryStatusReceived(device, atoiText(tokens[1]), flag(3), flag(5), flag(7));
    }

    void stateText(std::string_view text)
    {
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
        const uint32_t number = (uint32_t(data[2]) << 16) | (uint32_t(data[3]) << 8) | uint32_t(data[4]);
        if (owner == nullptr)
            return;
        if (data[1] == '3')
            owner->downloadStarted(std::string(textFrom(data, length, 5)), number);
        else if (data[1] == 'D')
            owner->downloadChunkReceived(number, data + 5, static_cast<uint32_t>(length - 5));
    }

    void batch(const uint8_t* data, std::size_t length, int depth)
    {
        if (depth >= maxBatchDepth)
            return;
        std::size_t position = 1;
        while (position < length)
        {
            const std::size_t recordLength = std::size_t(data[position]) + 1;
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
