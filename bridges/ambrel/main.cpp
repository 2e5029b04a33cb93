#include "bridges/ambrel/AmbrelWindow.h"
#include "bridges/skeleton/RunBridge.h"

#include <vector>

int main(int argc, char** argv) {
    using namespace kalvoris::ambrel;
    const AmbrelCommandLine commandLine =
        AmbrelCommandLine::FromArguments(std::vector<std::string>(argv + 1, argv + argc));
    // Destroyed after the window: it disconnects at process end when still connected.
    Trans2Quik trans2Quik;
    return kalvoris::bridges::RunBridge(argc, argv, commandLine.MutexName(), [&] {
        return std::make_unique<AmbrelWindow>(commandLine, trans2Quik);
    });
}
