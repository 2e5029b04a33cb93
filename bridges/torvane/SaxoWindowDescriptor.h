#pragma once

#include "platform/ipc/WindowRegistry.h"

namespace kalvoris::torvane {

// One SaxoTrader trade-ticket window found on the desktop.
struct SaxoWindowDescriptor {
    int kind = 0; // 0 Forex, 1 Futures, 2 CFD, 3 Stock
    ipc::WindowHandle window = 0;
    ipc::WindowHandle sellPanel = 0; // shows the bid
    ipc::WindowHandle buyPanel = 0;  // shows the offer
    char symbol[16] = {};
};

} // namespace kalvoris::torvane
