// The simulated CQG terminal: cqg-dde --scenario FILE
// Serves DDE service "CQGPC" with a topic per instrument code (those of the scenario) and the
// instrument's bid and ask items; see DdeQuoteFeed.h for the scenario.
#include "peers/ddequotes/DdeQuoteFeed.h"

int main(int argc, char** argv) {
    return kalvoris::peers::RunDdeQuoteFeed(argc, argv, "CQGPC", "");
}
