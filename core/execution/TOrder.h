#pragma once

#include <string>

namespace kalvoris {

// One QUIK order or cancellation waiting for the Orders table to confirm it.
struct TOrder {
    double OrderNumber = 0;
    std::string SecCode;
    unsigned char Kind = 0; // 0 a new order, 1 a cancellation
};

} // namespace kalvoris
