#include "engine/ScriptPassStop.h"

#include "script/TCInterp.h"

namespace kalvoris {

void RequestScriptPassStop(TCInterp& interpreter, bool stop) {
    // One request of the main thread at a time: a second one replaces the first.
    if (stop && !interpreter.StopRequested())
        interpreter.RequestStop();
    else if (!stop && interpreter.StopRequested())
        interpreter.EndStopRequest();
}

} // namespace kalvoris
