#include "bridges/ambrel/AmbrelInstance.h"
#include "bridges/ambrel/AmbrelWindow.h"
#include "bridges/skeleton/RunBridge.h"

#include <vector>

int main(int argc, char** argv) {
    using namespace kalvoris::ambrel;
    const AmbrelCommandLine commandLine =
        AmbrelCommandLine::FromArguments(std::vector<std::string>(argv + 1, argv + argc));
    // Held until the Ambrel lets its terminal go, or the process ends.
    static AmbrelInstance instance;
    if (!instance.Acquire(commandLine)) {
        return 0;
    }
    // Destroyed after the window: it disconnects at process end when still connected.
    Trans2Quik trans2Quik;
    return kalvoris::bridges::RunBridgeWindow(argc, argv, [&] {
        auto window = std::make_unique<AmbrelWindow>(commandLine, trans2Quik);
        window->Bridge().releaseInstance = [] { instance.Release(); };
        return window;
    });
}
