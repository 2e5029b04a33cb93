#pragma once

class QWidget;

namespace kalvoris {

class TMainForm;

// The main chart with its scroll bar, as the chart panel holds it. Until the chart view is built
// this is an empty panel of the chart's colour.
QWidget* CreateChartView(TMainForm& form, QWidget* parent);

} // namespace kalvoris
