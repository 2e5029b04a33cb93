#pragma once

#include "core/structure/TradingStructure.h"

// The open project's trading set-up, built before the main window and living for the whole run.
extern TradingStructure ProjectStructure;
