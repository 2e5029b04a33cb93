/*
 * Defines both submenu pointers, which start null.
 */
#include "core/ChartMenu.h"

ChartMenu* EditChartMI = nullptr;
ChartMenu* RemoveChartMI = nullptr;
