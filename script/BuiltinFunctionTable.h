#pragma once

#include "script/Variant.h"

#include <array>

namespace kalvoris {

// A built-in function of the script language. It reads its own arguments through the
// interpreter's argument protocol (OpenArguments, NextArgument, CloseArguments), all of them
// before it computes, and stores its result. `context` is the data word of its table entry.
using BuiltinFunctionProc = void (*)(Variant& result, void* context);

struct BuiltinFunctionEntry {
    const char* Name = nullptr; // lower-case; an empty or null name ends the table
    BuiltinFunctionProc Function = nullptr;
    void* Context = nullptr;
};

constexpr int BuiltinFunctionCount = 60;

// The host's table: the built-ins in slot order and one empty entry that ends it.
using BuiltinFunctionTable = std::array<BuiltinFunctionEntry, BuiltinFunctionCount + 1>;

} // namespace kalvoris
