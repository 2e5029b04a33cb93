/*
 * Builds the main chart view and then wires it into the form: the chart menu items and zoom
 * actions, the Qt services, and a dialog for editing indicator parameters. CreateChartView has to
 * run first, since BindChartView finds the view again through form.ChartView() and does nothing if
 * it is not a ChartView.
 */
#include "mainwindow/ChartViewFactory.h"

#include "core/structure/SharedLocks.h"
#include "engine/Engine.h"
#include "mainwindow/QtMainWindowServices.h"
#include "mainwindow/TMainForm.h"
#include "mainwindow/chart/ChartView.h"
#include "script/forms/ScriptWindows.h"

#include <QWidget>

namespace kalvoris {

QWidget* CreateChartView(TMainForm& form, QWidget* parent) {
    auto* view = new kalvoris::ChartView(form.engine(), parent);
    view->setObjectName("ChartView");
    view->setMinimumHeight(120);
    return view;
}

void BindChartView(TMainForm& form) {
    // qobject_cast yields null when the panel holds some other widget, so binding is skipped.
    auto* view = qobject_cast<kalvoris::ChartView*>(form.ChartView());
    if (view == nullptr)
        return;
    view->UseMenuItems({form.ChartMI, form.AddChartMI, form.EditChartMI, form.RemoveChartMI,
                        form.AChartModeCursor, form.AChartModeZoom, form.AChartZoomIn,
                        form.AChartZoomOut, form.AUndoZoom});
    // The services are bound only when they are the Qt kind.
    if (auto* services = dynamic_cast<QtMainWindowServices*>(&form.Services()))
        view->BindTo(*services);
    // The lambda holds the form by reference, so the form must outlive the view. It returns 1 when
    // the dialog is accepted and 0 otherwise, and it builds a fresh context from the engine on
    // each call.
    view->SetParamsDialog([&form](TSerieFunction& indicator) {
        Engine& engine = form.engine();
        const IndicatorDialogContext context{engine.Series(), engine.Locks().SeriesLock,
                                             form.Services(), engine.Localizator()};
        return ShowIndicatorDialog(&form, indicator, context) ? 1 : 0;
    });
}

} // namespace kalvoris
