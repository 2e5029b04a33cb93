#pragma once

#include "bridges/pellwick/PellwickBridge.h"
#include "bridges/skeleton/BridgeWindow.h"

#include <QTimer>

namespace kalvoris::pellwick {

// Pellwick's hidden main window over PellwickBridge, with its 100 ms timer.
class PellwickWindow : public bridges::BridgeWindow {
    Q_OBJECT
public:
    explicit PellwickWindow(const std::string& feedBaseUrl);
    ~PellwickWindow() override;

    PellwickBridge& Bridge() { return bridge_; }

protected:
    void OnClose() override;

private:
    void FormCreate();
    void SyncActions();

    PellwickBridge bridge_;
    QTimer timer_;
};

} // namespace kalvoris::pellwick
