#pragma once

#include <string>

namespace kalvoris::ipc {

// Numbers handed out once across every run of every process of the namespace: a high-water mark
// kept in a file of the namespace's folder, moved on under a flock by each reservation. It
// outlives the processes, so a run that was killed never has its numbers handed out again.
class IdReservation {
public:
    explicit IdReservation(std::string name) : name_(std::move(name)) {}

    // Reserves count numbers from the first one at least `from` that no reservation has had, and
    // returns it; -1 when the mark cannot be kept or the block would pass the largest int.
    int Reserve(int from, int count) const;

private:
    std::string name_;
};

} // namespace kalvoris::ipc
