/*
 * Turns a unit's "version" text into numbers by stripping the list punctuation, splitting at
 * commas and then splitting the firmware and target fields at dots. Each group of numbers is
 * written only if its field count fits, so a reused record can keep older values beside the new
 * text.
 */
#include "interfaces/DeviceRecords.h"

#include <cstdlib>
#include <vector>

namespace norvik::kalvostar
{

namespace
{
// Every separator starts a new field, so empty fields count; an empty text has none.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> fields;
    if (text.empty())
        return fields;
    std::string::size_type start = 0;
    for (;;)
    {
        const auto end = text.find(separator, start);
        // At the last field end is npos; the count is then larger than the rest, and substr cuts
        // it to fit.
        fields.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return fields;
        start = end + 1;
    }
}

// Without a dash, find gives npos and the whole field is kept.
std::string beforeDash(const std::string& field) { return field.substr(0, field.find('-')); }

// Text without leading digits gives 0, and values above 65535 wrap.
uint16_t number(const std::string& field) { return static_cast<uint16_t>(std::atoi(field.c_str())); }
} // namespace

void parseDeviceVersion(DeviceVersionRecord& record, const std::string& text)
{
    record.text = text;

    std::string cleaned;
    for (const char c : text)
        if (c != '[' && c != ']' && c != '"')
            cleaned += c;

    const auto fields = split(cleaned, ',');
    if (fields.size() != 5 && fields.size() != 6)
        return;

    record.apiMajor = number(fields[1]);
    record.apiMinor = number(fields[2]);
    record.apiPatch = number(fields[3]);

    const auto firmware = beforeDash(fields[4]);
    const auto v = firmware.find('v');
    // "v2.3-rc1" has become "v2.3" and gives 2 and 3; without a 'v' there are no parts and the
    // numbers stay.
    const auto firmwareParts = split(v == std::string::npos ? std::string() : firmware.substr(v + 1), '.');
    if (firmwareParts.size() == 2)
    {
        record.fwMajor = number(firmwareParts[0]);
        record.fwMinor = number(firmwareParts[1]);
        record.fwPatch = 0;
    }

    if (fields.size() == 6)
    {
        const auto targetParts = split(beforeDash(fields[5]), '.');
        if (targetParts.size() == 3)
        {
            record.targetMajor = number(targetParts[0]);
            record.targetMinor = number(targetParts[1]);
            record.targetPatch = number(targetParts[2]);
        }
    }
}

} // namespace norvik::kalvostar
