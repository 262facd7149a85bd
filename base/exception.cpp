#include "base/exception.h"

#include <utility>

// Each constructor is kept out of line so that its return address lies in the
// code that raised the failure.
[[gnu::noinline]] Exception::Exception(std::string message)
    : Exception(std::move(message), __builtin_return_address(0)) {}

Exception::Exception(std::string message, const void* address)
    : message_(std::move(message)), address_(address) {}

[[gnu::noinline]] EConvertError::EConvertError(std::string message)
    : Exception(std::move(message), __builtin_return_address(0)) {}

[[gnu::noinline]] EAbort::EAbort(std::string message)
    : Exception(std::move(message), __builtin_return_address(0)) {}
