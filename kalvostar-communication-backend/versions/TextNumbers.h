#pragma once
// Reading numbers and blanks out of the texts units send, without exceptions
// and without undefined overflow.

#include <optional>
#include <string_view>

namespace norvik::kalvostar::versions
{

// The text without ASCII blanks at either end.
std::string_view trimBlanks(std::string_view text);

// A leading decimal number the way std::stoi reads one (blanks, a sign,
// digits up to the first other character); none without digits or outside
// the int range.
std::optional<int> leadingInt(std::string_view text);

// The C library's atoi: as leadingInt but 0 without digits, and a number
// outside the int range keeps the low 32 bits of its value saturated to 64 bits.
int atoiText(std::string_view text);

} // namespace norvik::kalvostar::versions
