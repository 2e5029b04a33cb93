#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

namespace kalvoris::bridges {

// The entry of a bridge program: ends at once with 0 when another instance holds `mutexName`;
// else runs the application with the window that `createWindow` makes (hidden at start). An
// exception that reaches this level is shown in an error box. SIGTERM and SIGINT close the window
// as its exit action does.
int RunBridge(int argc, char** argv, const std::string& mutexName,
              const std::function<std::unique_ptr<QWidget>()>& createWindow);

// The same for a bridge that holds its single-instance locks itself.
int RunBridgeWindow(int argc, char** argv,
                    const std::function<std::unique_ptr<QWidget>()>& createWindow);

} // namespace kalvoris::bridges
