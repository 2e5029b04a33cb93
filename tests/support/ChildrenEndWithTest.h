#pragma once

#include <string>

namespace kalvoris {

namespace test {

// When a sanitizer stops this test process, its child processes (simulated terminals, bridges)
// are ended with it: left running they would hold the test runner's output open until its
// time-out, so a crash would look like a hang. Call once a test starts children; repeat calls do
// nothing.
void EndChildrenWithTest();

// Kills every other process started in the IPC namespace, children or not (a program may leave
// a bridge running on purpose), and waits until they have ended.
void EndNamespaceProcesses(const std::string& name);

} // namespace test

} // namespace kalvoris
