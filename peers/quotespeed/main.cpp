// The simulated QuoteSpeed terminal: quotespeed-dde --scenario FILE
// Serves DDE service "SAT" with the one topic "Realtime"; see DdeQuoteFeed.h for the scenario.
#include "peers/ddequotes/DdeQuoteFeed.h"

int main(int argc, char** argv) {
    return kalvoris::peers::RunDdeQuoteFeed(argc, argv, "SAT", "Realtime");
}
