/*
 * Defines a runtime error that carries the caller's text and a logic error with a fixed message; a
 * handler for one does not catch the other.
 */
#pragma once

#include <stdexcept>
#include <string>

namespace NVK::Exceptions
{

class USBBackendException : public std::runtime_error
{
public:
    explicit USBBackendException(const std::string& text) : std::runtime_error(text) {}
};

class NotImplementedException : public std::logic_error
{
public:
    NotImplementedException() : std::logic_error("Function not yet implemented.") {}
};

} // namespace NVK::Exceptions
