#pragma once

#include <stdexcept>
#include <string>

// A text or code that does not convert to the value asked for.
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const std::string& message) : std::runtime_error(message) {}
};
