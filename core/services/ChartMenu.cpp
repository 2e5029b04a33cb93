/*
 * Defines two global submenu pointers, both of which stay null until something sets them.
 */
#include "core/services/ChartMenu.h"

ChartMenu* EditChartMI = nullptr;
ChartMenu* RemoveChartMI = nullptr;
