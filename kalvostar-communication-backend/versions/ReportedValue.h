#pragma once
// A value text that a unit reported by notification, turned into the value
// its message's type letter takes, so that storing it cannot fail on the
// notification thread.

#include <optional>
#include <string>

#include "protocol/PackedStructView.h"
#include "protocol/ParamValue.h"

namespace norvik::kalvostar
{

// "c": the text itself. "u" and "i": a whole decimal number (blanks around it
// allowed) within the message's size, as uint32_t or int32_t. "f": a whole
// decimal floating-point number. None when the text does not fit: the value
// is then dropped rather than stored.
std::optional<ParamValue> reportedValueFor(const PackedStructView& descriptor, const std::string& text);

} // namespace norvik::kalvostar
