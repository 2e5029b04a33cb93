#pragma once

#include "core/base/DynArray.h"

namespace kalvoris {

// Texts kept in containers (DynTable cells and names, name lists of the delimited-text
// functions) are heap copies made here and freed here.

// A heap copy of the text; an empty text for null.
char* NewHeapText(const char* text);
void FreeHeapText(char* text);
// Frees every text in the list and empties it.
void FreeHeapTexts(DynArray<char*>& texts);
// Appends a heap copy of the text.
void PushHeapText(DynArray<char*>& texts, const char* text);

} // namespace kalvoris
