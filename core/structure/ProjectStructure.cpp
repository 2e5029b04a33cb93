/*
 * Defines the global ProjectStructure object that the header declares extern.
 */
#include "core/structure/ProjectStructure.h"

TradingStructure ProjectStructure;
