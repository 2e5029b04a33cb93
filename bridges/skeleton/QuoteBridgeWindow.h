#pragma once

#include "bridges/skeleton/BridgeWindow.h"
#include "bridges/skeleton/VenlowQuoteBridge.h"

#include <QTimer>
#include <memory>
#include <string>

namespace kalvoris::bridges {

// The hidden main window of Pellwick and Torvane over their bridge: Venlow bound once the loop
// runs (an error box when it is missing), start and stop actions following the bridge, the 100 ms
// timer while started, and "closing" published when the window closes.
class QuoteBridgeWindow : public BridgeWindow {
    Q_OBJECT
public:
    QuoteBridgeWindow(const BridgeTexts& texts, std::unique_ptr<VenlowQuoteBridge> bridge);
    ~QuoteBridgeWindow() override;

    VenlowQuoteBridge& Bridge() { return *bridge_; }

    // A bridge's quiet note, written to the standard error.
    static void LogNote(const std::string& text);

protected:
    void OnClose() override;

private:
    void FormCreate();
    void SyncActions();

    std::unique_ptr<VenlowQuoteBridge> bridge_;
    QTimer timer_;
};

} // namespace kalvoris::bridges
