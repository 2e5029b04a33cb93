#pragma once

#include <functional>

namespace kalvoris {

class KalvorisApplication;
class TMainForm;

// The program's run: the main window's start-up, its event loop and its close. A termination
// signal closes it whatever box is open: the window's close then runs here, at the top, with no
// command half-way and no question asked. created runs on the new window before its start-up.
int RunProgram(KalvorisApplication& app, const std::function<void(TMainForm&)>& created = {});

} // namespace kalvoris
