#pragma once

// Whole-set operations of the main window on SeriesSet, run on the main thread.

// Empties every series and the axis with their chart series, returns the chart window to the
// first point and the bar-change counters to 0, and redraws the chart.
void ResetData();
