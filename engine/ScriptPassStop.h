#pragma once

namespace kalvoris {

class TCInterp;

// Asks a script pass in progress to end at its next step (stop true), so that the commands that
// wait for the pass under ScriptLock never wait for a script that loops; requests of several
// callers count apart, and stop false withdraws this caller's.
void RequestScriptPassStop(TCInterp& interpreter, bool stop);

} // namespace kalvoris
