#include "platform/thread/CriticalSection.h"

#include "platform/thread/Clock.h"
#include "platform/thread/MainThreadDispatcher.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace kalvoris {

namespace {

// Ranked locks held by this thread, in the order they were entered.
thread_local std::vector<const CriticalSection*> heldRanked;

std::mutex handlerMutex;
CriticalSection::OrderViolationHandler violationHandler;

void Report(const std::string& report) {
    CriticalSection::OrderViolationHandler handler;
    {
        std::lock_guard<std::mutex> guard(handlerMutex);
        handler = violationHandler;
    }
    if (handler) {
        handler(report);
        return;
    }
    std::fprintf(stderr, "kalvoris: %s\n", report.c_str());
#ifndef NDEBUG
    std::abort();
#endif
}

bool HeldByThisThread(const CriticalSection* lock) {
    return std::find(heldRanked.begin(), heldRanked.end(), lock) != heldRanked.end();
}

} // namespace

void CriticalSection::CheckOrder() {
    if (options_.rank == 0 || heldRanked.empty() || HeldByThisThread(this)) {
        return;
    }
    for (const CriticalSection* held : heldRanked) {
        if (held->Rank() >= options_.rank) {
            Report(std::string("lock order broken: ") + options_.name + " taken while holding " +
                   held->Name());
            return;
        }
    }
}

void CriticalSection::NoteEntered() {
    if (options_.rank != 0) {
        heldRanked.push_back(this);
    }
}

void CriticalSection::Enter() {
    CheckOrder();
    if (mutex_.try_lock()) {
        NoteEntered();
        return;
    }
    if (MainThreadDispatcher::OfCurrentThread() == nullptr) {
        mutex_.lock();
        NoteEntered();
        return;
    }
    MainThreadDispatcher::WaitServing(NoDeadline, [this] { return mutex_.try_lock(); });
    NoteEntered();
}

bool CriticalSection::TryEnter() {
    if (!mutex_.try_lock()) {
        return false;
    }
    NoteEntered();
    return true;
}

void CriticalSection::Leave() {
    if (options_.rank != 0) {
        auto found = std::find(heldRanked.rbegin(), heldRanked.rend(), this);
        if (found != heldRanked.rend()) {
            heldRanked.erase(std::next(found).base());
        }
    }
    mutex_.unlock();
}

CriticalSection::OrderViolationHandler
CriticalSection::SetOrderViolationHandler(OrderViolationHandler handler) {
    std::lock_guard<std::mutex> guard(handlerMutex);
    OrderViolationHandler previous = std::move(violationHandler);
    violationHandler = std::move(handler);
    return previous;
}

void CriticalSection::CheckSynchronizeAllowed() {
    for (const CriticalSection* held : heldRanked) {
        if (held->options_.forbidsSynchronize) {
            Report(std::string("synchronised call while holding ") + held->Name());
            return;
        }
    }
}

int CriticalSection::HeldRankedCount() {
    return static_cast<int>(heldRanked.size());
}

} // namespace kalvoris
