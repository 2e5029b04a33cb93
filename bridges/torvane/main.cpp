// Torvane: brings SaxoTrader ticket-window prices into Venlow.
#include "bridges/skeleton/RunBridge.h"
#include "bridges/torvane/TorvaneWindow.h"

int main(int argc, char** argv) {
    return kalvoris::bridges::RunBridge(argc, argv, "TorvaneMutex", [] {
        return std::make_unique<kalvoris::torvane::TorvaneWindow>();
    });
}
