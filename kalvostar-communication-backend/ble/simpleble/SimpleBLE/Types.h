#pragma once

#include <string>

namespace SimpleBLE
{

// Raw bytes of a characteristic value or notification; zero bytes are data.
using ByteArray = std::string;
// 128-bit UUID in its 36-character text form.
using BluetoothUUID = std::string;
// The peripheral's address as the platform reports it.
using BluetoothAddress = std::string;

} // namespace SimpleBLE
