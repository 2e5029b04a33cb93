#pragma once

namespace kalvoris {

namespace test {

// When a sanitizer stops this test process, its child processes (simulated terminals, bridges)
// are ended with it: left running they would hold the test runner's output open until its
// time-out, so a crash would look like a hang. Call once a test starts children; repeat calls do
// nothing.
void EndChildrenWithTest();

} // namespace test

} // namespace kalvoris
