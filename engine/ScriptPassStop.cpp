/*
 * Hands a caller's stop request, or its withdrawal, to the interpreter.
 */
#include "engine/ScriptPassStop.h"

#include "script/TCInterp.h"

namespace kalvoris {

void RequestScriptPassStop(TCInterp& interpreter, bool stop) {
    if (stop)
        interpreter.RequestStop();
    else
        interpreter.EndStopRequest();
}

} // namespace kalvoris
