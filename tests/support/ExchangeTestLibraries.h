#pragma once

#include "exchange/Gorrick.h"
#include "exchange/Ostrix.h"
#include "exchange/Venlow.h"

#include <stdexcept>
#include <string>

namespace kalvoris {

namespace test {

// Loads an exchange library from the build's program folder, as the program does from its own.
template <typename Library> void loadExchangeLibrary(Library& library) {
    const std::string path = std::string(KALVORIS_BIN_DIR) + "/" + Library::fileName;
    if (!library.load(path)) {
        throw std::runtime_error("cannot load " + path + ": " + library.error());
    }
}

} // namespace test

} // namespace kalvoris
