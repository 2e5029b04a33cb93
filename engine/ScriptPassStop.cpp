#include "engine/ScriptPassStop.h"

#include "script/TCInterp.h"

namespace kalvoris {

void RequestScriptPassStop(TCInterp& interpreter, bool stop) {
    // The interpreter has no way yet to end a pass from outside: a pass ends by itself.
    (void)interpreter;
    (void)stop;
}

} // namespace kalvoris
