/*
 * Defines the global MainChart pointer, which stays null until something assigns a chart.
 */
#include "core/services/SeriesChart.h"

SeriesChart* MainChart = nullptr;
