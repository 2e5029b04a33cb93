#pragma once

namespace kalvoris {

// The wake-up of a loop that sleeps between its pieces of work: Wake may be called from any thread
// and from a signal handler (it is one write to an eventfd), and a wake given while the loop works
// is kept for its next Sleep, so none is lost.
class LoopWake {
public:
    LoopWake();
    ~LoopWake();
    LoopWake(const LoopWake&) = delete;
    LoopWake& operator=(const LoopWake&) = delete;

    // Safe in a signal handler.
    void Wake();

    // Sleeps until woken or timeoutMs (negative: without limit) has passed, and takes the wakes
    // given so far. True when woken. Without an eventfd it sleeps a millisecond at most.
    bool Sleep(int timeoutMs);

private:
    int fd_ = -1;
};

} // namespace kalvoris
