#pragma once

class QWidget;

namespace kalvoris {

class TMainForm;

// The main chart with its scroll bar, as the chart panel holds it (a ChartView).
QWidget* CreateChartView(TMainForm& form, QWidget* parent);
// Hands the window's "График" menu items to the chart view and binds the chart and its two
// indicator submenus to the window's services; once the menus exist.
void BindChartView(TMainForm& form);

} // namespace kalvoris
