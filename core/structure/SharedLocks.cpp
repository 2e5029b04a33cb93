/*
 * Implements the script wake-up, which skips ScriptEvent while the strategy tester owns the
 * script.
 */
#include "core/structure/SharedLocks.h"

namespace kalvoris {

bool SharedLocks::WakeScriptForQuote() {
    if (ScriptTestMode.load() != 0) {
        return false;
    }
    ScriptEvent.Set();
    return true;
}

} // namespace kalvoris
