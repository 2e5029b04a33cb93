/*
 * Declares Ambrel's main window, which owns its AmbrelBridge, is built from the parsed command
 * line and a Trans2Quik the caller keeps, handles posted window messages and has its own close
 * work.
 */
#pragma once

#include "bridges/ambrel/AmbrelBridge.h"
#include "bridges/skeleton/BridgeWindow.h"

namespace kalvoris::ambrel {

// Ambrel's hidden main window over AmbrelBridge.
class AmbrelWindow : public bridges::BridgeWindow {
    Q_OBJECT
public:
    // trans2Quik belongs to the caller; main declares it before this window is made, so it
    // outlives the window.
    AmbrelWindow(const AmbrelCommandLine& commandLine, Trans2Quik& trans2Quik);
    ~AmbrelWindow() override;

    AmbrelBridge& Bridge() { return bridge_; }

protected:
    void HandleMessage(const ipc::WindowMessage& message) override;
    void OnClose() override;

private:
    void FormCreate();
    void SyncActions();

    AmbrelBridge bridge_;
};

} // namespace kalvoris::ambrel
