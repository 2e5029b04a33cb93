#include "mainwindow/ChartViewFactory.h"

#include <QPalette>
#include <QWidget>

namespace kalvoris {

QWidget* CreateChartView(TMainForm&, QWidget* parent) {
    auto* view = new QWidget(parent);
    view->setObjectName("Chart");
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, Qt::white);
    view->setPalette(palette);
    view->setMinimumHeight(120);
    return view;
}

} // namespace kalvoris
