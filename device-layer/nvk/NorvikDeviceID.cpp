/*
 * Compares unit identities and searches or joins the lists of supported ids.
 */
#include "nvk/NorvikDeviceID.h"

#include <algorithm>

namespace NVK
{

namespace
{
char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
} // namespace

// "AB12" matches "ab1234" because only four characters are compared, and an empty serial matches
// any. The relation is not transitive ("AB" matches both "AB1" and "AB2"), so it cannot serve as
// the equality of a sorted or hashed container.
bool NorvikDeviceID::sameSerialNumber(const std::string& a, const std::string& b)
{
    const auto n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    return true;
}

bool NorvikDeviceID::operator==(const NorvikDeviceID& other) const
{
    return vendorId == other.vendorId && productId == other.productId &&
           sameSerialNumber(serialNumber, other.serialNumber);
}

// anyProduct is a wildcard only in a list entry, not as the productId argument.
bool idListContains(const SupportedDeviceIdList& list, uint16_t vendorId, uint16_t productId)
{
    return std::any_of(list.begin(), list.end(),
                       [&](const SupportedDeviceId& e)
                       { return e.vendorId == vendorId && (e.productId == productId || e.productId == anyProduct); });
}

// Keeps order and duplicates, which do not change what idListContains answers.
SupportedDeviceIdList joinDeviceIdLists(const std::vector<SupportedDeviceIdList>& lists)
{
    SupportedDeviceIdList joined;
    for (const auto& l : lists)
        joined.insert(joined.end(), l.begin(), l.end());
    return joined;
}

} // namespace NVK
