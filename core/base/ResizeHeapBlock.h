#pragma once

#include <cstddef>

namespace kalvoris {

// Resizes a container block on the current heap (sizes in bytes). Growth always asks the heap
// for newSize / 10 * 10 + 10 bytes; a shrink asks for the same rounding only when newSize is
// more than 10 bytes below oldSize, else the block is kept; newSize 0 frees the block and gives
// null. Throws std::bad_alloc when the heap cannot grow the block, which is then unchanged; a
// shrink the heap refuses keeps the old, larger block.
void* ResizeHeapBlock(void* block, std::size_t newSize, std::size_t oldSize);

} // namespace kalvoris
