/*
 * Defines ProjectStructure, the global TradingStructure that other files use.
 */
#include "core/ProjectStructure.h"

TradingStructure ProjectStructure;
