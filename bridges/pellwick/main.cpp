// Pellwick: brings Integral rates into Venlow. The feed's address is the setting FeedBaseUrl of
// "pellwick.ini" in the user's configuration folder (XDG_CONFIG_HOME/kalvoris).
#include "bridges/pellwick/CurlHttpClient.h"
#include "bridges/pellwick/PellwickBridge.h"
#include "bridges/skeleton/QuoteBridgeWindow.h"
#include "bridges/skeleton/RunBridge.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using kalvoris::bridges::QuoteBridgeWindow;
using kalvoris::pellwick::PellwickBridge;

// A feed that does not answer within this time counts as failed; the next tick asks again.
constexpr long FeedTimeoutMs = 5000;

// The actions keep their own texts, while the buttons and the start and stop menu items share Run
// and Stop; the exit menu item reads Exit.
kalvoris::bridges::BridgeTexts PellwickTexts() {
    const QString run = QStringLiteral("Run");
    const QString stop = QStringLiteral("Stop");
    return {QString::fromUtf8(PellwickBridge::Caption),
            QStringLiteral("Запустить"),
            QStringLiteral("Остановить"),
            QStringLiteral("Выйти"),
            run,
            stop,
            run,
            stop,
            QStringLiteral("Exit")};
}

// Starts from a built-in local address. The folder is XDG_CONFIG_HOME when it is set and not
// empty, otherwise HOME/.config, otherwise ./.config. A missing file keeps the default, and when
// the setting repeats, the last one wins.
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
        // rfind at position 0 tests for the prefix, and substr(12) skips the 12 characters of
        // "FeedBaseUrl=", leaving any spaces in the value.
        if (line.rfind("FeedBaseUrl=", 0) == 0) {
            url = line.substr(12);
        }
    }
    return url;
}

} // namespace

// The feed address is read once before the GUI starts, so a change to the file takes effect only
// on the next run; notes go to QuoteBridgeWindow::LogNote.
int main(int argc, char** argv) {
    const std::string feed = FeedBaseUrl();
    return kalvoris::bridges::RunBridge(argc, argv, "TresselExporterMutex", [&] {
        auto bridge = std::make_unique<PellwickBridge>(
            feed,
            [](const std::string& url, std::string& body) {
                return kalvoris::pellwick::CurlHttpGet(url, body, FeedTimeoutMs);
            },
            &QuoteBridgeWindow::LogNote);
        return std::make_unique<QuoteBridgeWindow>(PellwickTexts(), std::move(bridge));
    });
}
