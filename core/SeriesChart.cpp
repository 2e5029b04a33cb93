/*
 * Defines MainChart, the global chart pointer, null until something assigns it.
 */
#include "core/SeriesChart.h"

SeriesChart* MainChart = nullptr;
