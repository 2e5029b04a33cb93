#pragma once

#include <string>

namespace kalvoris {

// The error of the MetaTrader command client: a negative code and a fixed English message.
struct EErr {
    int Code = 0;
    std::string Message;

    EErr(int code, std::string message) : Code(code), Message(std::move(message)) {}
};

} // namespace kalvoris
