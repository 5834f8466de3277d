#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace norvik::kalvostar
{

// A parameter as the views see it: 0 signed, 1 unsigned, 2 float, 3 text, 4 bool.
using ParamValue = std::variant<int32_t, uint32_t, float, std::string, bool>;

} // namespace norvik::kalvostar
