#pragma once

#include "exchange/Gorrick.h"
#include "support/SpawnedProgram.h"

#include <string>

namespace kalvoris::test {

// Connects a test, standing in for the main window, to a QUIK terminal the way the main window's
// connect command does: Gorrick SetRelation on the terminal's folder, Ambrel started with the
// terminal index, "," and the folder, then SetHandle for the replies. The main window's own
// connection code replaces this helper.
class QuikTestConnection {
public:
    ~QuikTestConnection();

    // False (with error) when a step fails.
    bool Connect(exchange::GorrickLibrary& gorrick, const std::string& quikFolder,
                 std::int32_t window, std::string& error);
    // Gorrick DeleteRelation; Ambrel then closes by itself. Returns Ambrel's exit status, or -1
    // when it did not end within timeoutMs.
    int Disconnect(int timeoutMs = 10000);

    // Takes Gorrick's broadcasts (command id 0) until one with the status and result arrives.
    bool WaitForBroadcast(int status, int result, int timeoutMs = 10000);

    int System() const { return system_; }
    int Terminal() const { return terminal_; }
    SpawnedProgram& Ambrel() { return ambrel_; }

private:
    exchange::GorrickLibrary* gorrick_ = nullptr;
    int system_ = -1;
    int terminal_ = -1;
    SpawnedProgram ambrel_;
};

} // namespace kalvoris::test
