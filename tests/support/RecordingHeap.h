#pragma once

#include "core/base/HeapAllocator.h"

#include <cstddef>
#include <cstring>
#include <map>
#include <vector>

namespace kalvoris {

// A heap for tests: records every request, forwards to the process heap (so blocks made
// before or after it stay valid), can refuse requests and can move every reallocated block it
// made.
// Installed for its lifetime.
class RecordingHeap : public HeapAllocator {
public:
    enum Kind { kAllocate, kReallocate, kFree };
    struct Call {
        Kind kind;
        std::size_t size;
        bool operator==(const Call&) const = default;
    };

    std::vector<Call> calls;
    int failAfter = -1;        // requests still granted before they start failing; -1 never
    bool moveOnResize = false; // every Reallocate hands back a fresh block

    RecordingHeap() : previous_(HeapAllocator::Install(this)) {}
    ~RecordingHeap() override { HeapAllocator::Install(previous_); }

    void* Allocate(std::size_t size) override {
        calls.push_back({kAllocate, size});
        if (Refuse())
            return nullptr;
        void* block = ProcessHeap().Allocate(size);
        if (block != nullptr)
            sizes_[block] = size;
        return block;
    }

    void* Reallocate(void* block, std::size_t size) override {
        calls.push_back({kReallocate, size});
        if (Refuse())
            return nullptr;
        auto known = sizes_.find(block);
        if (!moveOnResize || known == sizes_.end()) {
            void* resized = ProcessHeap().Reallocate(block, size);
            if (resized != nullptr && known != sizes_.end()) {
                sizes_.erase(known);
                sizes_[resized] = size;
            }
            return resized;
        }
        void* fresh = ProcessHeap().Allocate(size);
        if (fresh == nullptr)
            return nullptr;
        std::memcpy(fresh, block, size < known->second ? size : known->second);
        // Poison the old block's bytes so a stale read shows.
        std::memset(block, 0xA5, known->second);
        ProcessHeap().Free(block);
        sizes_.erase(known);
        sizes_[fresh] = size;
        return fresh;
    }

    void Free(void* block) override {
        calls.push_back({kFree, 0});
        sizes_.erase(block);
        ProcessHeap().Free(block);
    }

    // Sizes of the Allocate and Reallocate requests, in order.
    std::vector<std::size_t> RequestedSizes() const {
        std::vector<std::size_t> sizes;
        for (const Call& call : calls)
            if (call.kind != kFree)
                sizes.push_back(call.size);
        return sizes;
    }

private:
    bool Refuse() {
        if (failAfter < 0)
            return false;
        if (failAfter == 0)
            return true;
        --failAfter;
        return false;
    }

    HeapAllocator* previous_;
    std::map<void*, std::size_t> sizes_; // blocks made while installed
};

} // namespace kalvoris
