/*
 * Makes the heap copies of texts held in lists and frees them with the matching delete[].
 */
#include "core/base/HeapText.h"

#include <cstring>

namespace kalvoris {

char* NewHeapText(const char* text) {
    if (text == nullptr)
        text = "";
    std::size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    // Copies length + 1 bytes so the terminator comes along.
    std::memcpy(copy, text, length + 1);
    return copy;
}

void FreeHeapText(char* text) {
    delete[] text;
}

void FreeHeapTexts(DynArray<char*>& texts) {
    for (char* text : texts)
        FreeHeapText(text);
    texts.SetCount(0);
}

void PushHeapText(DynArray<char*>& texts, const char* text) {
    char* copy = NewHeapText(text);
    // If the push throws, the copy is freed so it does not leak.
    try {
        texts.Push(copy);
    } catch (...) {
        FreeHeapText(copy);
        throw;
    }
}

} // namespace kalvoris
