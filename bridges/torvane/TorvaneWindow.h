#pragma once

#include "bridges/skeleton/BridgeWindow.h"
#include "bridges/torvane/TorvaneBridge.h"

#include <QTimer>

namespace kalvoris::torvane {

// Torvane's hidden main window over TorvaneBridge, with its 100 ms timer.
class TorvaneWindow : public bridges::BridgeWindow {
    Q_OBJECT
public:
    TorvaneWindow();
    ~TorvaneWindow() override;

    TorvaneBridge& Bridge() { return bridge_; }

protected:
    void OnClose() override;

private:
    void FormCreate();
    void SyncActions();

    TorvaneBridge bridge_;
    QTimer timer_;
};

} // namespace kalvoris::torvane
