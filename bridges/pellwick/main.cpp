// Pellwick: brings Integral rates into Venlow. The feed's address is the setting FeedBaseUrl of
// "pellwick.ini" in the user's configuration folder (XDG_CONFIG_HOME/kalvoris).
#include "bridges/pellwick/PellwickWindow.h"
#include "bridges/skeleton/RunBridge.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::string FeedBaseUrl() {
    std::string url = "http://127.0.0.1:8080/rates/connect.html";
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    const std::string folder =
        config != nullptr && *config != '\0'
            ? std::string(config)
            : (home != nullptr ? std::string(home) : std::string(".")) + "/.config";
    std::ifstream in(folder + "/kalvoris/pellwick.ini");
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.rfind("FeedBaseUrl=", 0) == 0) {
            url = line.substr(12);
        }
    }
    return url;
}

} // namespace

int main(int argc, char** argv) {
    const std::string feed = FeedBaseUrl();
    return kalvoris::bridges::RunBridge(argc, argv, "TresselExporterMutex", [&] {
        return std::make_unique<kalvoris::pellwick::PellwickWindow>(feed);
    });
}
